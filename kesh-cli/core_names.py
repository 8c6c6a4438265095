#!/usr/bin/env python3
"""Writes core_names.inc: the names that a sketch cannot declare as its own.

A script's names become C identifiers of upper-case letters, digits and
underscores. This finds every such name that the board core already takes, by
asking the core itself: for the Uno and the Nano (ATmega328P) and the Mega
(ATmega2560) it runs the AVR compiler over what every sketch begins with (the
Arduino core's header, the bundled Wire, SPI and SoftwareSerial libraries, and
kesh-cli's own runtime helper block) and collects

  * every macro the preprocessor then knows, object-like or function-like;
  * every other name that stops "static int NAME = 0;" from compiling after
    that text: declared functions, variables, types and enumerators, and the
    compiler's own special names. Candidates are the upper-case words of the
    preprocessed text and of the compiler program; the compiler decides.

Usage: core_names.py [--check] [--core DIR] [--out FILE]
  --check  instead of writing the file, check that it covers every name the
           installed core takes; status 1 (naming them) where it lacks some.
           Names of other core versions that the file holds beyond are fine.
Needs avr-g++ (gcc-avr) and the Arduino AVR core (arduino-core-avr).
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_CORE = "/usr/share/arduino/hardware/arduino/avr"
HELPER_BLOCK = os.path.join(HERE, "runtime_helpers.inc")
DEFAULT_OUT = os.path.join(HERE, "core_names.inc")

# (processor, variant folder, board macro of the Arduino build)
BOARDS = [
    ("atmega328p", "standard", "ARDUINO_AVR_UNO"),
    ("atmega328p", "eightanaloginputs", "ARDUINO_AVR_NANO"),
    ("atmega2560", "mega", "ARDUINO_AVR_MEGA2560"),
]
LIBRARIES = ["Wire", "SPI", "SoftwareSerial"]
SKETCH_NAME = re.compile(r"^[A-Z_][A-Z0-9_]*$")
WORD = re.compile(r"\b[A-Z_][A-Z0-9_]*\b")
# Whole zero-ended strings in the compiler program that could be a sketch name.
PROGRAM_WORD = re.compile(rb"(?<=\x00)[A-Z_][A-Z0-9_]*(?=\x00)")
MAX_PROBE_ROUNDS = 8


def prelude():
    with open(HELPER_BLOCK, encoding="utf-8") as f:
        helpers = f.read()
    includes = "".join("#include <%s.h>\n" % h for h in ["Arduino"] + LIBRARIES)
    return includes + "static int _dht_t = 0, _dht_h = 0;\n" + helpers + "\n"


def compiler_args(core, board):
    mcu, variant, macro = board
    args = ["avr-g++", "-mmcu=" + mcu, "-DF_CPU=16000000L", "-DARDUINO=10813", "-D" + macro,
            "-DARDUINO_ARCH_AVR", "-Os", "-std=gnu++11", "-fpermissive", "-fno-exceptions",
            "-fno-threadsafe-statics", "-x", "c++",
            "-I" + os.path.join(core, "cores/arduino"), "-I" + os.path.join(core, "variants", variant)]
    args += ["-I" + os.path.join(core, "libraries", lib, "src") for lib in LIBRARIES]
    return args


def run(args, source):
    return subprocess.run(args + [source], capture_output=True, text=True, errors="replace")


def macros(args, source):
    """Object-like and function-like macro names, each a set."""
    out = run(args + ["-E", "-dM"], source)
    if out.returncode != 0:
        sys.exit("preprocessing failed:\n" + out.stderr)
    objects, functions = set(), set()
    for line in out.stdout.splitlines():
        m = re.match(r"#define ([A-Za-z_][A-Za-z0-9_]*)(\(?)", line)
        if m and SKETCH_NAME.match(m.group(1)):
            (functions if m.group(2) else objects).add(m.group(1))
    return objects, functions


def candidates(args, source):
    out = run(args + ["-E", "-P"], source)
    if out.returncode != 0:
        sys.exit("preprocessing failed:\n" + out.stderr)
    words = set(WORD.findall(out.stdout))
    program = subprocess.run(["avr-g++", "-print-prog-name=cc1plus"], capture_output=True, text=True).stdout.strip()
    with open(program, "rb") as f:
        words |= {w.decode() for w in PROGRAM_WORD.findall(f.read())}
    return words


def declared(args, text, names, folder):
    """The names among `names` that "static int NAME = 0;" cannot declare after text."""
    taken = set()
    left = sorted(names)
    for _ in range(MAX_PROBE_ROUNDS):
        probe = os.path.join(folder, "probe.cpp")
        first = text.count("\n") + 1
        with open(probe, "w", encoding="utf-8") as f:
            f.write(text + "".join("static int %s = 0;\n" % n for n in left))
        out = run(args + ["-fsyntax-only", "-w"], probe)
        if out.returncode == 0:
            return taken
        lines = {int(m) for m in re.findall(r"^%s:(\d+):" % re.escape(probe), out.stderr, re.M)}
        hit = {left[n - first] for n in lines if first <= n < first + len(left)}
        if not hit:
            sys.exit("probe failed outside its own lines:\n" + out.stderr)
        taken |= hit
        left = [n for n in left if n not in hit]
    sys.exit("probe did not settle")


def table(core):
    text = prelude()
    taken, function_macros = set(), set()
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "sketch.cpp")
        with open(source, "w", encoding="utf-8") as f:
            f.write(text)
        for board in BOARDS:
            args = compiler_args(core, board)
            objects, functions = macros(args, source)
            taken |= objects
            function_macros |= functions
            taken |= declared(args, text, candidates(args, source) - objects - functions, folder)
    return taken, function_macros - taken


def render(taken, function_macros):
    def rows(names):
        return "".join('    "%s",\n' % n for n in sorted(names))
    return ("// Generated by core_names.py from the Arduino AVR core and avr-libc (Uno, Nano,\n"
            "// Mega); run it again when the core or the runtime helper block changes.\n"
            "// Names a sketch cannot declare at all:\n"
            "inline constexpr std::string_view kCoreTakenNames[] = {\n" + rows(taken) + "};\n"
            "// Function-like macros: a name followed by \"(\" is taken, a plain name is free.\n"
            "inline constexpr std::string_view kCoreFunctionMacros[] = {\n" + rows(function_macros) + "};\n")


def names_in(text):
    """The two lists of a written table: (taken names, function-like macros)."""
    taken, _, functions = text.partition("kCoreFunctionMacros")
    row = re.compile(r'^    "([^"]+)",$', re.M)
    return set(row.findall(taken)), set(row.findall(functions))


def uncovered(text, taken, function_macros):
    """Names of the installed core that the written table does not keep from a
    sketch: a taken name must be taken there, a function-like macro at least a
    function-like macro there."""
    have_taken, have_functions = names_in(text)
    return sorted((taken - have_taken) | (function_macros - have_functions - have_taken))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--core", default=DEFAULT_CORE)
    parser.add_argument("--out", default=DEFAULT_OUT)
    opts = parser.parse_args()
    taken, function_macros = table(opts.core)
    if opts.check:
        with open(opts.out, encoding="utf-8") as f:
            missing = uncovered(f.read(), taken, function_macros)
        if missing:
            print("%s lacks names the installed core takes (%s): run %s" %
                  (opts.out, " ".join(missing), os.path.basename(__file__)))
        return 1 if missing else 0
    with open(opts.out, "w", encoding="utf-8") as f:
        f.write(render(taken, function_macros))
    return 0


if __name__ == "__main__":
    sys.exit(main())
