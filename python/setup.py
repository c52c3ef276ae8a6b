"""Builds the extension tessevar._tessevar over the project's static libraries.

The libraries come from the project's own CMake build, configured in this build's temporary
folder, so that the wheel holds the same normaliser as the program. The version is the one
that the top-level CMakeLists.txt declares, read from there so that the two cannot differ.
"""

import os
import re
import subprocess
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
# The project's sources: the folder above this one, or where TESSEVAR_SOURCE_DIR points.
SOURCE = Path(os.environ.get("TESSEVAR_SOURCE_DIR", HERE.parent)).resolve()


def project_version():
    cmake_lists = (SOURCE / "CMakeLists.txt").read_text()
    found = re.search(r"project\(\s*Tessevar\s+VERSION\s+([0-9][0-9.]*)", cmake_lists)
    if found is None:
        raise SystemExit(f"{SOURCE}/CMakeLists.txt declares no project VERSION")
    return found.group(1)


class BuildWithLibraries(build_ext):
    """Builds libtessevar.a and libtessevar_program.a with CMake before the extension."""

    def run(self):
        cmake_build = Path(self.build_temp).resolve() / "cmake"
        subprocess.run(
            [
                "cmake", "-S", str(SOURCE), "-B", str(cmake_build),
                "-DCMAKE_BUILD_TYPE=Release",
                "-DTESSEVAR_BUILD_TESTS=OFF",
                # The extension is linked by the C compiler without link-time optimisation,
                # so the libraries must hold plain machine code.
                "-DCMAKE_INTERPROCEDURAL_OPTIMIZATION=OFF",
            ],
            check=True,
        )
        subprocess.run(
            ["cmake", "--build", str(cmake_build), "--target", "tessevar_program",
             "tessevar_normalize", "--parallel", os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "4")],
            check=True,
        )
        for extension in self.extensions:
            # The whole program first: it calls into the normaliser after it.
            extension.extra_objects = [
                str(cmake_build / "libtessevar_program.a"),
                str(cmake_build / "libtessevar.a"),
            ]
        super().run()


setup(
    version=project_version(),
    ext_modules=[
        Extension(
            "tessevar._tessevar",
            sources=["src/tessevar/_tessevar.c"],
            include_dirs=[str(SOURCE)],
            define_macros=[("TESSEVAR_VERSION", '"' + project_version() + '"')],
            extra_compile_args=["-O2", "-Wall", "-Wextra", "-Werror"],
            # The extension exports only its init function and needs only the C library: the
            # normaliser's symbols stay inside it, away from any other copy in the process.
            extra_link_args=["-Wl,--exclude-libs,ALL", "-Wl,--as-needed"],
        )
    ],
    cmdclass={"build_ext": BuildWithLibraries},
)
