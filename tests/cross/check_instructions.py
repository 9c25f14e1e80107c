"""The library's machine code computes doubles the same way on every target:
in SSE2 registers on x86 (never x87, which rounds to 80 bits) and in scalar
registers on ARM64, with no fused multiply-add anywhere (one rounding instead
of two). Disassembles the built library with the target's objdump.

check_instructions.py OBJDUMP LIBRARY"""

import re
import subprocess
import sys
import unittest

OBJDUMP, LIBRARY = sys.argv[1:3]
del sys.argv[1:3]

FUSED = re.compile(r"^(v?fn?m(add|sub)\w*|fml[as]\w*)$")
# x87 instructions that round: arithmetic, conversions from integers and
# transcendentals. Loads, stores and sign changes (fld, fstp, fabs, fchs) are
# exact; 32-bit code passes every returned double through st(0) that way.
X87_ROUNDING = re.compile(r"^(fi?(add|sub|subr|mul|div|divr)p?|fsqrt|fprem1?|frndint|fscale|f2xm1|fyl2xp?1?"
                          r"|fsin|fcos|fsincos|fptan|fpatan|fild[lsq]?)$")
SSE2 = re.compile(r"^v?(add|sub|mul|div)sd$")
# The exported entries only switch the floating-point environment and call
# the work: a compiler may not hoist arithmetic above the switch or sink it
# below the restore. Any instruction that computes, compares or converts a
# floating-point value is refused there (moves are fine: they raise nothing).
ENTRY_POINTS = {"add", "clear", "_add@20", "_clear@0"}
ENVIRONMENT_ACCESS = re.compile(r"^(stmxcsr|ldmxcsr|fnstcw|fldcw|fnstsw|fnclex|mrs|msr)$")
X87_CONTROL = {"fnstcw", "fldcw", "fnstsw", "fnclex", "fnstenv", "fldenv", "fwait", "wait"}
FLOAT_WORK = re.compile(r"^(v?(add|sub|mul|div|min|max|sqrt|round|u?comi|cmp\w*)[sp][sd]|v?cvt\w+|f\w+)$")
ARM64_SCALAR = re.compile(r"^f(add|sub|mul|div)$")


def disassembly():
    text = subprocess.run([OBJDUMP, "-d", "--no-show-raw-insn", LIBRARY],
                          check=True, capture_output=True, text=True).stdout
    fmt = re.search(r"file format (\S+)", text).group(1)
    instructions = []  # (function, mnemonic, line)
    function = "?"
    for line in text.splitlines():
        header = re.match(r"^[0-9a-f]+ <(.*)>:$", line)
        if header:
            function = header.group(1)
            continue
        fields = line.split("\t")
        if len(fields) >= 2 and re.match(r"^\s*[0-9a-f]+:\s*$", fields[0]):
            mnemonic = fields[1].split()[0] if fields[1].split() else ""
            instructions.append((function, mnemonic, line.strip()))
    return fmt, instructions


class Instructions(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.format, cls.instructions = disassembly()
        # Only the library's own code: the C runtime's start-up is not ours.
        cls.ours = [i for i in cls.instructions if "quillfen" in i[0] or i[0].lstrip("_").startswith(("add", "clear"))]

    def offending(self, pattern):
        return [f"{function}: {line}" for function, mnemonic, line in self.ours if pattern.match(mnemonic)]

    def test_library_code_was_found(self):
        self.assertTrue(self.ours, f"{LIBRARY}: no function of the library in the disassembly")

    def test_no_fused_multiply_add(self):
        self.assertEqual(self.offending(FUSED), [], f"{LIBRARY}: build with -ffp-contract=off")

    def test_doubles_in_the_expected_registers(self):
        if "aarch64" in self.format:
            self.assertTrue(self.offending(ARM64_SCALAR), f"{LIBRARY}: no scalar double arithmetic found")
        elif "i386" in self.format or "x86-64" in self.format:
            self.assertEqual(self.offending(X87_ROUNDING), [], f"{LIBRARY}: build with -msse2 -mfpmath=sse")
            self.assertTrue(self.offending(SSE2), f"{LIBRARY}: no SSE2 double arithmetic found")
        else:
            self.skipTest(f"no rule for {self.format}")

    def test_entry_points_compute_nothing_outside_the_default_environment(self):
        entries = ENTRY_POINTS & {function for function, _, _ in self.instructions}
        self.assertEqual(len(entries), 2, f"{LIBRARY}: the two entry points not found in the disassembly")
        for entry in entries:
            body = [(mnemonic, line) for function, mnemonic, line in self.instructions if function == entry]
            work = [line for mnemonic, line in body if FLOAT_WORK.match(mnemonic) and mnemonic not in X87_CONTROL]
            self.assertEqual(work, [], f"{LIBRARY}: {entry} computes outside the environment switch")
            calls = [i for i, (mnemonic, _) in enumerate(body) if mnemonic.startswith(("call", "bl"))]
            switches = [i for i, (mnemonic, line) in enumerate(body)
                        if ENVIRONMENT_ACCESS.match(mnemonic) and (mnemonic[0] != "m" or "fp" in line)]
            self.assertTrue(calls and switches, f"{LIBRARY}: {entry} does not switch and call out of line")
            self.assertLess(switches[0], calls[0], f"{LIBRARY}: {entry} calls its work before the switch")
            self.assertTrue(any(i > calls[0] for i in switches), f"{LIBRARY}: {entry} does not restore after the work")


if __name__ == "__main__":
    unittest.main()
