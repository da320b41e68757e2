"""The piecewise Python package, built by the project's CMake and installed with the kit beside it.

Offline, with the system's setuptools: pip install . --no-build-isolation
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


class BuildWithCMake(build_ext):
    """Configures, builds and stages the project; the module and the libraries it loads go into the package."""

    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        stage = pathlib.Path(self.build_temp).resolve() / "stage"
        package = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve().parent
        jobs = os.environ.get("JOBS", str(os.cpu_count() or 1))
        subprocess.run(
            ["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release", "-DPW_TESTS=OFF",
             "-DPW_BENCH=OFF", "-DPW_TOOL=OFF", "-DPW_PYTHON=ON", "-DPython3_EXECUTABLE=" + sys.executable,
             "-DCMAKE_INSTALL_PREFIX=" + str(stage), "-DPW_PYTHON_INSTALL_DIR=python",
             # The libraries land in the package folder itself, where the module's RUNPATH ($ORIGIN) finds them.
             "-DCMAKE_INSTALL_LIBDIR=python/piecewise"],
            check=True)
        subprocess.run(["cmake", "--build", str(build), "-j", jobs], check=True)
        subprocess.run(["cmake", "--install", str(build)], check=True, stdout=subprocess.DEVNULL)
        package.mkdir(parents=True, exist_ok=True)
        for staged in (stage / "python" / "piecewise").iterdir():
            if staged.name.startswith("_piecewise") or re.search(r"\.so\.\d+$", staged.name):
                shutil.copy2(staged, package / staged.name)


setup(
    name="piecewise",
    version="0.1.0",
    description="Piecewise coordinate models over NumPy arrays, and Dask helpers",
    packages=["piecewise"],
    package_dir={"": "python"},
    ext_modules=[Extension("piecewise._piecewise", sources=[])],
    cmdclass={"build_ext": BuildWithCMake},
    options={"build": {"build_base": "build-pip"}},
    python_requires=">=3.9",
    install_requires=["numpy"],
    extras_require={"dask": ["dask", "distributed"]},
)
