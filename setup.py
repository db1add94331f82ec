"""Builds the extension stringtree._stringtree with the project's CMake
build (the STRINGTREE_PYTHON option), for the Python that runs this: the
library, optimised, and the module, put where setuptools packs it. The
version is the CMake project's."""
import os
import re
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(StringTree VERSION ([0-9.]+)",
                         f.read()).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        package_dir = os.path.dirname(os.path.abspath(
            self.get_ext_fullpath(ext.name)))
        build = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "4")
        subprocess.run(
            ["cmake", "-S", ROOT, "-B", build, "-G", "Ninja",
             "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF",
             "-DSTRINGTREE_BUILD_TOOL=OFF", "-DSTRINGTREE_PYTHON=ON",
             "-DPython3_EXECUTABLE=" + sys.executable,
             "-DSTRINGTREE_PYTHON_PACKAGE_DIR=" + package_dir],
            check=True)
        subprocess.run(["cmake", "--build", build, "--target",
                        "stringtree_python", "--parallel", jobs], check=True)


setup(
    version=project_version(),
    ext_modules=[Extension("stringtree._stringtree", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
)
