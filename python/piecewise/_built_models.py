"""Models rebuilt from their bytes once per process, for the tasks that carry them as bytes."""

import collections
import hashlib
import threading


class BuiltModels:
    """The models this process has built, by the digest of their bytes; the oldest go when a
    process has worked through many different models."""

    def __init__(self, build, kept=8):
        self._build = build
        self._kept = kept
        self._models = collections.OrderedDict()
        self._lock = threading.Lock()

    def __len__(self):
        with self._lock:
            return len(self._models)

    def __call__(self, data):
        key = hashlib.sha256(data).digest()
        with self._lock:
            model = self._models.get(key)
            if model is None:
                model = self._build(data)
                self._models[key] = model
                if len(self._models) > self._kept:
                    self._models.popitem(last=False)
            else:
                self._models.move_to_end(key)
        return model
