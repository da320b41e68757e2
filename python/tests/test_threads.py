"""One model shared by many Python threads while its CRS is set back and forth: every reader gets
one of the values set, whole, never a torn or freed one."""

import sys
import threading

import numpy
import pytest

import piecewise

# Of different lengths, both past the short-string size, so that each set frees the old text.
CRS_VALUES = (
    "+proj=utm +zone=35 +ellps=GRS80 +towgs84=0,0,0,0,0,0,0 +units=m +no_defs +type=crs",
    "+proj=tmerc +lat_0=0 +lon_0=27 +k=1 +x_0=3500000 +y_0=0 +ellps=intl +units=m +no_defs +type=crs",
)
READS = 1000


@pytest.fixture()
def quick_switches():
    # Threads hand the GIL on often, so that setters run while readers are inside the model.
    kept = sys.getswitchinterval()
    sys.setswitchinterval(1e-5)
    yield
    sys.setswitchinterval(kept)


def test_16_threads_read_set_map_and_delete_one_model(sample_model, quick_switches):
    model = piecewise.Model.from_bytes(sample_model.to_bytes())
    model.crs = CRS_VALUES[0]
    model.input_crs = CRS_VALUES[1]
    points = numpy.array([[10.0, 20.0], [200.0, 150.0]])
    expected = sample_model.transform(points)
    faults = []
    writing = threading.Event()
    writing.set()

    def writer(k):
        i = k
        while writing.is_set():
            model.crs = CRS_VALUES[i % 2]
            model.input_crs = CRS_VALUES[(i + 1) % 2]
            i += 1

    def reader(_):
        for _ in range(READS):
            data = model.to_bytes()
            if sum(data.count(value.encode()) for value in CRS_VALUES) != 2:
                faults.append(data)
        copy = piecewise.Model.from_bytes(model.to_bytes())
        if copy.crs not in CRS_VALUES or copy.input_crs not in CRS_VALUES or "->" not in repr(model):
            faults.append((copy.crs, copy.input_crs, repr(model)))

    def mapper_and_deleter(_):
        for _ in range(READS // 10):
            kept = piecewise.Model.from_bytes(model.to_bytes())
            kept.crs = CRS_VALUES[1]
            for mapped in (kept.transform(points), model.transform(points)):
                if not numpy.array_equal(mapped, expected):
                    faults.append(mapped)
            del kept

    def run(work, k):
        try:
            work(k)
        except Exception as error:  # a torn CRS read back fails as text or checksum: a fault too
            faults.append(repr(error))

    writers = [threading.Thread(target=run, args=(writer, k)) for k in range(4)]
    others = [threading.Thread(target=run, args=(reader, k)) for k in range(8)]
    others += [threading.Thread(target=run, args=(mapper_and_deleter, k)) for k in range(4)]
    for thread in writers + others:
        thread.start()
    for thread in others:
        thread.join()
    writing.clear()
    for thread in writers:
        thread.join()
    assert len(faults) == 0, faults[:3]
    assert model.crs in CRS_VALUES and model.input_crs in CRS_VALUES
