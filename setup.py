"""The piecewise Python package, built by the project's CMake and installed with the kit beside it.

Offline, with the system's setuptools, CMake and pybind11: pip install . --no-build-isolation.
The metadata is in pyproject.toml; the version is CMakeLists.txt's project VERSION, the one the
package's __version__ is generated from.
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


def project_version():
    found = re.search(r"^project\(piecewise VERSION ([0-9][0-9.]*)", (ROOT / "CMakeLists.txt").read_text(), re.M)
    if not found:
        raise RuntimeError("CMakeLists.txt names no project VERSION")
    return found.group(1)


def pybind11_arguments():
    # An isolated build brings pybind11 from the package index; its CMake files are inside it.
    try:
        import pybind11
    except ImportError:
        return []  # the system's, found by CMake
    return ["-Dpybind11_DIR=" + pybind11.get_cmake_dir()]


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
             "-DCMAKE_INSTALL_LIBDIR=python/piecewise", *pybind11_arguments()],
            check=True)
        # The module and what it links; the install step then stages only those.
        subprocess.run(["cmake", "--build", str(build), "-j", jobs, "--target", "piecewise_python"], check=True)
        subprocess.run(["cmake", "--install", str(build)], check=True, stdout=subprocess.DEVNULL)
        package.mkdir(parents=True, exist_ok=True)
        for staged in (stage / "python" / "piecewise").iterdir():
            if staged.name.startswith("_piecewise") or staged.name == "_version.py" or re.search(
                    r"\.so\.\d+$", staged.name):
                shutil.copy2(staged, package / staged.name)


setup(
    version=project_version(),
    packages=["piecewise"],
    package_dir={"": "python"},
    package_data={"piecewise": ["py.typed", "*.pyi"]},
    ext_modules=[Extension("piecewise._piecewise", sources=[])],
    cmdclass={"build_ext": BuildWithCMake},
    options={"build": {"build_base": "build-pip"}},
)
