"""The library's machine code computes doubles the same way on every target:
each operation rounded on its own to a double, with no fused multiply-add
(one rounding instead of two) and, on x86, in SSE2 registers rather than x87
ones (which round to 80 bits). The exported entries do nothing but switch to
the default floating-point environment, call their work out of line and
restore the host's. Disassembles the built library with the target's objdump
and holds it to the rules of the architecture that objdump reports.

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
X87_CONTROL = r"fnstcw|fldcw|fnstsw|fnclex|fnstenv|fldenv|fwait|wait"

# Thumb-2 code inside an IT block carries the condition in the mnemonic
# (vaddeq.f64).
ARM_CONDITION = "(eq|ne|cs|hs|cc|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le|al)?"


class Rule:
    """What one architecture's disassembly may and must hold, as regular
    expressions. Mnemonics: fused, the fused multiply-add family; forbidden,
    other instructions that round differently; arithmetic, the plain double
    operations that must appear (proof that the rule reads this
    architecture's mnemonics at all); work, every instruction that computes,
    compares or converts a floating-point value (moves are fine: they raise
    nothing); call, the calls. environment: a whole instruction that reads or
    writes the floating-point control or status register. registers: the
    mnemonics each entry must hold where the library reads and writes the
    registers itself; such an entry calls no <cfenv> function either."""

    def __init__(self, name, *, fused, arithmetic, work, environment, call, forbidden=None, hint="",
                 registers=()):
        self.name = name
        self.registers = registers
        self.fused = re.compile(f"^({fused})$")
        self.arithmetic = re.compile(f"^({arithmetic})$")
        self.work = re.compile(f"^({work})$")
        self.environment = re.compile(f"^({environment})")
        self.call = re.compile(f"^({call})$")
        self.forbidden = re.compile(f"^({forbidden})$") if forbidden else None
        self.hint = hint


X86 = dict(fused=r"v?fn?m(add|sub)\w*", arithmetic=r"v?(add|sub|mul|div)sd",
           work=rf"(?!({X87_CONTROL})$)(v?(add|sub|mul|div|min|max|sqrt|round|u?comi|cmp\w*)[sp][sd]|v?cvt\w+|f\w+)",
           environment=rf"(stmxcsr|ldmxcsr|{X87_CONTROL})\b", call=r"call\w*", forbidden=X87_ROUNDING)

# Keyed by objdump's file format. Plain multiply-accumulate instructions that
# round the product first (32-bit ARM's vmla, vmls, vnmla, vnmls, which GCC
# emits with contraction off) give the bits of a multiply and an add and are
# allowed.
RULES = [
    # <cfenv> gives the same results on x86 at several times the cost: the
    # entries must switch MXCSR, and on 32-bit x86 the x87 words, themselves.
    (r"^(elf32-i386|pei-i386)$", Rule("32-bit x86", **X86, hint="-msse2 -mfpmath=sse",
                                      registers=("stmxcsr", "ldmxcsr", "fnstcw", "fnstsw", "fldcw"))),
    (r"^(elf64-x86-64|pei-x86-64)$", Rule("x86-64", **X86, registers=("stmxcsr", "ldmxcsr"))),
    (r"^elf64-littleaarch64$",
     Rule("ARM64", fused=r"fn?m(add|sub)|fml[as]\S*", arithmetic=r"f(add|sub|mul|div)", work=r"f\w+|[su]cvtf",
          environment=r"(mrs|msr)\s.*\bfp(cr|sr)\b", call=r"blr?")),
    (r"^elf32-littlearm$",
     Rule("32-bit ARM", fused=rf"vfn?m[as]{ARM_CONDITION}(\.f(16|32|64))?",
          arithmetic=rf"v(add|sub|mul|div){ARM_CONDITION}\.f64",
          work=rf"v(add|sub|n?mul|div|n?ml[as]|fn?m[as]|sqrt|cmpe?|cvtr?|abs|neg|rint[anmpxz]|sel\w+|maxnm|minnm)"
               rf"{ARM_CONDITION}(\.[suf]\d+)+",
          environment=r"v(mrs|msr)\s.*\bfpscr\b", call=r"blx?(\.w)?")),
    (r"^elf64-powerpcle$",
     Rule("POWER", fused=r"fn?m(add|sub)s?\.?|x[sv]n?m(add|sub)[am]?(dp|sp|qp)o?",
          arithmetic=r"f(add|sub|mul|div)\.?|x[sv](add|sub|mul|div)dp",
          work=r"f(add|sub|mul|div|n?m(add|sub)|sqrt|res?|rsqrtes?|sel|cmp[uo]|ct\w+|cf\w+|rsp|ri[nzpm])s?\.?"
               r"|xs(add|sub|mul|div|n?m(add|sub)[am]|sqrt|cmp\w+|cvt\w+|max\w+|min\w+|r\w+|re|rsqrte|t\w+)",
          environment=r"(mffs\w*|mtfsf\w*|mtfsb[01]\.?|mcrfs)\b", call=r"bl|bctrl")),
    (r"^elf64-s390$",
     Rule("IBM Z", fused=r"m[as](d|e|db|eb|dr|er|dbr|ebr)|[vw]fn?m[as]([sdx]b)?", arithmetic=r"[asmd]dbr?|wf[asmd]db",
          work=r"[asmd][de]br?|m[ae]e?br?|c[de]br?|k[de]br?|sq[de]br?|l[cnp][de]br|c[fg][de]br|c[de][fg]br"
               r"|c[de]l[fg]br|cl[fg][de]br|ld[ex]br|le[dx]br|fi[de]br|[vw]f\w+",
          environment=r"(efpc|sfpc|lfpc|stfpc|srnmb?|srnmt|sfasr|lfas)\b", call=r"brasl|basr|bras")),
    (r"^elf64-littleriscv$",
     Rule("RISC-V", fused=r"fn?m(add|sub)\.[hsdq]", arithmetic=r"f(add|sub|mul|div)\.d",
          work=r"f(add|sub|mul|div|n?m(add|sub)|sqrt|min|max|eq|lt|le|cvt|class)\.\S+",
          environment=r"(frcsr|fscsr|frrm|fsrmi?|frflags|fsflagsi?)\b|csrr\w*\s.*\bf(csr|rm|flags)\b", call=r"jalr?|call")),
]

# Where the C library's <cfenv> does the switch, the entries call it: these
# calls are the switch, not the work.
FENV_CALL = re.compile(r"<[^>]*\bfe(getenv|setenv|holdexcept|setround|updateenv)\b")
ENTRY_POINTS = {"add", "clear", "_add@20", "_clear@0"}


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


def instruction(line):
    """The instruction of a disassembly line, without its address."""
    return line.split("\t", 1)[1] if "\t" in line else line


class Instructions(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.format, cls.instructions = disassembly()
        cls.rule = rule_for(cls.format)
        # Only the library's own code: the C runtime's start-up is not ours.
        # _GLOBAL__N_ is how GCC and clang mangle the anonymous namespace,
        # where the entry points keep the work they guard.
        # Visual C++ names it ?A0x followed by a hash.
        cls.ours = [i for i in cls.instructions
                    if "quillfen" in i[0] or "_GLOBAL__N_" in i[0] or "?A0x" in i[0]
                    or i[0].lstrip("_").startswith(("add", "clear"))]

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

    def entry_bodies(self):
        """(entry, [(mnemonic, line), ...]) for each of the two entry points."""
        entries = ENTRY_POINTS & {function for function, _, _ in self.instructions}
        self.assertEqual(len(entries), 2, f"{LIBRARY}: the two entry points not found in the disassembly")
        return [(entry, [(mnemonic, line) for function, mnemonic, line in self.instructions if function == entry])
                for entry in entries]

    # A compiler may not hoist arithmetic above the switch or sink it below
    # the restore, so the entries must not compute at all.
    def test_entry_points_compute_nothing_outside_the_default_environment(self):
        for entry, body in self.entry_bodies():
            work = [line for mnemonic, line in body if self.rule.work.match(mnemonic)]
            self.assertEqual(work, [], f"{LIBRARY}: {entry} computes outside the environment switch")
            calls = [i for i, (mnemonic, line) in enumerate(body)
                     if self.rule.call.match(mnemonic) and not FENV_CALL.search(line)]
            switches = [i for i, (mnemonic, line) in enumerate(body)
                        if self.rule.environment.match(instruction(line))
                        or (self.rule.call.match(mnemonic) and FENV_CALL.search(line))]
            self.assertTrue(calls and switches, f"{LIBRARY}: {entry} does not switch and call out of line")
            self.assertLess(switches[0], calls[0], f"{LIBRARY}: {entry} calls its work before the switch")
            self.assertTrue(any(i > calls[0] for i in switches), f"{LIBRARY}: {entry} does not restore after the work")

    def test_entry_points_switch_the_registers_themselves(self):
        if not self.rule.registers:
            self.skipTest(f"{self.rule.name}: no register accesses required")
        for entry, body in self.entry_bodies():
            fenv = [line for mnemonic, line in body if FENV_CALL.search(line)]
            self.assertEqual(fenv, [], f"{LIBRARY}: {entry} calls <cfenv> on {self.rule.name}")
            missing = [m for m in self.rule.registers if not any(mnemonic == m for mnemonic, _ in body)]
            self.assertEqual(missing, [], f"{LIBRARY}: {entry} lacks these register accesses")


if __name__ == "__main__":
    unittest.main()
