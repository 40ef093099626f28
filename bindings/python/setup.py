"""Builds the module's engine from the repository's C++ sources (bindings/engine-sources.txt),
copied into engine/ first: setuptools takes sources below this folder only."""

import platform
import shutil
from pathlib import Path

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension
from setuptools import setup

ROOT = Path(__file__).resolve().parents[2]


HERE = Path(__file__).resolve().parent
ENGINE = HERE / "engine"


def engine_sources():
    """Copies the listed sources for this processor and every header of their folders into
    engine/."""
    lines = (ROOT / "bindings" / "engine-sources.txt").read_text().splitlines()
    machine = "[x86_64]" if platform.machine().lower() in ("x86_64", "amd64") else "[other]"
    sources = []
    for line in lines:
        if not line or line.startswith("#"):
            continue
        if line.startswith("["):
            mark, line = line.split(" ", 1)
            if mark != machine:
                continue
        sources.append(line)
    headers = [str(path.relative_to(ROOT)) for folder in {Path(s).parent for s in sources}
               | {Path("textio"), Path("platform")} for path in (ROOT / folder).glob("*.h")]
    for name in sources + headers:
        target = ENGINE / name
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(ROOT / name, target)
    return [str((ENGINE / name).relative_to(HERE)) for name in sources]


ParallelCompile("NPY_NUM_BUILD_JOBS", default=0).install()

setup(
    ext_modules=[
        Pybind11Extension(
            "orvanel._engine",
            ["orvanel/_engine.cpp", *engine_sources()],
            include_dirs=[str(ENGINE)],
            cxx_std=20,
            # Results are the same in every build: no contraction into fused multiply-adds. The
            # optimisation of the program's Release build: at Python's -O2 the scan takes
            # about twice as long.
            extra_compile_args=["-ffp-contract=off", "-O3"],
        )
    ],
)
