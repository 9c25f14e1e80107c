"""Test names fit a terminal line and the environment's description is in
the output instead: no CTest name carries the parameter's printed value
(gtest_discover_tests appends "  # GetParam() = ..." unless told not to), and
each environment test prints "environment NAME: DESCRIPTION" for the NAME its
test name ends in."""

import re
import subprocess
import sys
import unittest

BUILD_DIR, HOST_TESTS = sys.argv[1:3]
del sys.argv[1:3]


class TestNames(unittest.TestCase):
    def test_ctest_names_are_one_word(self):
        listing = subprocess.run(["ctest", "-N"], cwd=BUILD_DIR, check=True, capture_output=True,
                                 text=True).stdout
        # ctest marks a disabled test after its name.
        names = re.findall(r"^\s*Test\s+#\d+: (.*?)(?: \(Disabled\))?$", listing, re.MULTILINE)
        self.assertTrue(names, listing)
        for name in names:
            with self.subTest(name=name):
                self.assertNotRegex(name, r"\s", "a CTest name with the parameter's value in it")

    def test_environment_tests_print_their_description(self):
        run = subprocess.run([HOST_TESTS, "--gtest_filter=*/HostEnvironment.*"], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        # The output of each test: from its RUN line to the next line of gtest's.
        tests = re.findall(r"^\[ RUN      \] \S+/HostEnvironment\.\w+/(\w+)\n(.*?)^\[", run.stdout,
                           re.MULTILINE | re.DOTALL)
        self.assertTrue(tests, run.stdout)
        for short_name, output in tests:
            with self.subTest(environment=short_name):
                printed = re.findall(r"^environment (\S+): (.+)$", output, re.MULTILINE)
                self.assertEqual(len(printed), 1, output)
                name, description = printed[0]
                self.assertEqual(name.replace("-", "_"), short_name)
                self.assertTrue(description.strip())


if __name__ == "__main__":
    unittest.main()
