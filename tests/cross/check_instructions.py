"""The library's machine code computes doubles the same way on every target:
each operation rounded on its own to a double, with no fused multiply-add
(one rounding instead of two) and, on x86, in SSE2 registers rather than x87
ones (which round to 80 bits). Disassembles the built library with the
target's objdump and holds it to the rules of the architecture that objdump
reports.

check_instructions.py OBJDUMP LIBRARY"""

import re
import subprocess
import sys
import unittest

OBJDUMP, LIBRARY = sys.argv[1:3]
del sys.argv[1:3]

# x87 instructions that round: arithmetic (with the AT&T size suffixes of
# their memory forms), conversions from and to integers, stores to single
# precision and transcendentals. Loads, double stores and sign changes (fldl,
# fstpl, fabs, fchs) are exact; 32-bit x86 code passes every returned double
# through st(0) that way.
X87_ROUNDING = (r"f(add|sub|subr|mul|div|divr)(p|s|l|t)?|fi(add|sub|subr|mul|div|divr)[sl]?"
                r"|fild(s|l|ll|q)?|fistt?p?(s|l|ll|q)?|fstp?s|fsqrt|fprem1?|frndint|fscale|f2xm1"
                r"|fyl2x(p1)?|fsin|fcos|fsincos|fptan|fpatan")


class Rule:
    """What one architecture's disassembly may and must hold. fused: the
    fused multiply-add family; forbidden: other instructions that round
    differently; arithmetic: the plain double operations that must appear,
    proof that the rule reads this architecture's mnemonics at all."""

    def __init__(self, name, fused, arithmetic, forbidden=None, hint=""):
        self.name = name
        self.fused = re.compile(f"^({fused})$")
        self.arithmetic = re.compile(f"^({arithmetic})$")
        self.forbidden = re.compile(f"^({forbidden})$") if forbidden else None
        self.hint = hint


# Thumb-2 code inside an IT block carries the condition in the mnemonic
# (vaddeq.f64).
ARM_CONDITION = "(eq|ne|cs|hs|cc|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le|al)?"

# Keyed by objdump's file format. Plain multiply-accumulate instructions that
# round the product first (32-bit ARM's vmla, vmls, vnmla, vnmls, which GCC
# emits with contraction off) give the bits of a multiply and an add and are
# allowed.
RULES = [
    (r"^(elf32-i386|pei-i386)$",
     Rule("32-bit x86", r"v?fn?m(add|sub)\w*", r"v?(add|sub|mul|div)sd", X87_ROUNDING, "-msse2 -mfpmath=sse")),
    (r"^(elf64-x86-64|pei-x86-64)$",
     Rule("x86-64", r"v?fn?m(add|sub)\w*", r"v?(add|sub|mul|div)sd", X87_ROUNDING)),
    (r"^elf64-littleaarch64$",
     Rule("ARM64", r"fn?m(add|sub)|fml[as]\S*", r"f(add|sub|mul|div)")),
    (r"^elf32-littlearm$",
     Rule("32-bit ARM", rf"vfn?m[as]{ARM_CONDITION}(\.f(16|32|64))?", rf"v(add|sub|mul|div){ARM_CONDITION}\.f64")),
    (r"^elf64-powerpcle$",
     Rule("POWER", r"fn?m(add|sub)s?\.?|x[sv]n?m(add|sub)[am]?(dp|sp|qp)o?",
          r"f(add|sub|mul|div)\.?|x[sv](add|sub|mul|div)dp")),
    (r"^elf64-s390$",
     Rule("IBM Z", r"m[as](d|e|db|eb|dr|er|dbr|ebr)|[vw]fn?m[as]([sdx]b)?",
          r"[asmd]dbr?|wf[asmd]db")),
    (r"^elf64-littleriscv$",
     Rule("RISC-V", r"fn?m(add|sub)\.[hsdq]", r"f(add|sub|mul|div)\.d")),
]


def rule_for(fmt):
    return next((rule for pattern, rule in RULES if re.match(pattern, fmt)), None)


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
        cls.rule = rule_for(cls.format)
        # Only the library's own code: the C runtime's start-up is not ours.
        # _GLOBAL__N_ is how GCC and clang mangle the anonymous namespace,
        # where the entry points keep the work they guard.
        cls.ours = [i for i in cls.instructions
                    if "quillfen" in i[0] or "_GLOBAL__N_" in i[0] or i[0].lstrip("_").startswith(("add", "clear"))]

    def setUp(self):
        # A target without a rule would pass every check unread.
        self.assertIsNotNone(self.rule, f"{LIBRARY}: no rule for the file format {self.format}; "
                             "add one to RULES in check_instructions.py")

    def offending(self, pattern):
        return [f"{function}: {line}" for function, mnemonic, line in self.ours if pattern.match(mnemonic)]

    def test_library_code_was_found(self):
        self.assertTrue(self.ours, f"{LIBRARY}: no function of the library in the disassembly")

    def test_no_fused_multiply_add(self):
        self.assertEqual(self.offending(self.rule.fused), [],
                         f"{LIBRARY}: fused multiply-add on {self.rule.name}; build with -ffp-contract=off")

    def test_no_other_rounding(self):
        if self.rule.forbidden is None:
            self.skipTest(f"{self.rule.name} has no other rounding instructions to rule out")
        hint = f"; build with {self.rule.hint}" if self.rule.hint else ""
        self.assertEqual(self.offending(self.rule.forbidden), [], f"{LIBRARY}: x87 arithmetic{hint}")

    def test_doubles_in_the_expected_registers(self):
        self.assertTrue(self.offending(self.rule.arithmetic),
                        f"{LIBRARY}: no {self.rule.name} double arithmetic found")


if __name__ == "__main__":
    unittest.main()
