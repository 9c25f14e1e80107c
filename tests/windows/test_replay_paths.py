"""quillfen-replay.exe under Wine in folders whose names are not ASCII: it
finds Quillfen.dll beside itself, never the one planted in the current
folder, and reads a FILE, a --library PATH and column names in any
characters.

usage: test_replay_paths.py REPLAY DLL PLANTED_DLL EMULATOR... [-- unittest args]"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

REPLAY, DLL, PLANTED = sys.argv[1:4]
rest = sys.argv[4:]
EMULATOR = rest[:rest.index("--")] if "--" in rest else rest
sys.argv[1:] = rest[len(EMULATOR) + 1:]

REAL = "x,y,interval\n0,0.9,7200\n100,0.8,699.9999999999977\n"
PLANTED_ANSWER = "x,y,interval\n0,0.9,-1\n100,0.8,-1\n"


class NonAsciiFolders(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.program_folder = os.path.join(folder.name, "Квилфен")
        self.work = os.path.join(folder.name, "работа")
        os.mkdir(self.program_folder)
        os.mkdir(self.work)
        shutil.copy(REPLAY, self.program_folder)
        shutil.copy(DLL, os.path.join(self.program_folder, "Quillfen.dll"))
        # A stranger's DLL in the current folder, under the real one's name.
        shutil.copy(PLANTED, os.path.join(self.work, "Quillfen.dll"))
        with open(os.path.join(self.work, "ряд.csv"), "w", encoding="utf-8") as f:
            f.write("время,уровень,бак\n0,0.9,север\n100,0.8,север\n")
        self.program = os.path.join(self.program_folder, os.path.basename(REPLAY))

    def replay(self, *args):
        # Wine turns the command line and file names into Windows' UTF-16
        # by the locale's character set.
        env = {**os.environ, "LC_ALL": "C.UTF-8"}
        result = subprocess.run([*EMULATOR, self.program, *args], capture_output=True, cwd=self.work, env=env)
        return (result.returncode, result.stdout.decode("utf-8").replace("\r\n", "\n"),
                result.stderr.decode("utf-8").replace("\r\n", "\n"))

    def test_the_library_beside_the_program_and_a_file_named_in_any_characters(self):
        for name in ["ряд.csv", os.path.join(self.work, "ряд.csv")]:
            with self.subTest(name=name):
                self.assertEqual(self.replay("--columns", "время,уровень", name), (0, REAL, ""))

    def test_series_names_and_values_come_out_as_utf8(self):
        status, out, err = self.replay("--series", "бак", "ряд.csv")
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out, "бак,x,y,interval\nсевер,0,0.9,7200\nсевер,100,0.8,699.9999999999977\n")

    def test_a_library_chosen_by_a_path_in_any_characters(self):
        chosen = os.path.join(self.work, "чужая")
        os.mkdir(chosen)
        shutil.copy(PLANTED, os.path.join(chosen, "Quillfen.dll"))
        status, out, err = self.replay("--library", os.path.join(chosen, "Quillfen.dll"), "--columns", "1,2",
                                       "ряд.csv")
        self.assertEqual((status, out, err), (0, PLANTED_ANSWER, ""))

    def test_messages_name_the_file_in_utf8(self):
        status, out, err = self.replay("нет.csv")
        self.assertEqual((status, out, err), (2, "", "quillfen-replay: cannot read нет.csv: No such file or directory\n"))
        status, out, err = self.replay("--columns", "время,глубина", "ряд.csv")
        self.assertEqual((status, out), (2, ""))
        # The file's name and what was read are both shown as the UTF-8 they are.
        self.assertEqual(err, "ряд.csv:1: --columns: no column 'глубина' in the header 'время,уровень,бак'\n")


if __name__ == "__main__":
    unittest.main()
