"""quillfen-mqtt against a real mosquitto started for each test: answers
exactly the replay program's for an interleaved stream of many tanks; a
payload that is not a reading reported and skipped; restarts of the bridge
(SIGTERM, SIGKILL) and of the broker mid-stream with every tank's answers
exact and none missing; a broker that wants a password; TLS.

usage: test_mqtt_bridge.py QUILLFEN_MQTT QUILLFEN_REPLAY [unittest args]"""

import csv
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from mqtt_fixture import (Bridge, Broker, Client, answers_by_tank, holds_in_order, interleaved_stream,
                          replay_answers, wait_until)

BRIDGE = sys.argv.pop(1)
REPLAY = sys.argv.pop(1)

READINGS = "plant/+/level"
ANSWERS = "plant/{tank}/next_check"
ERRORS = "plant/errors"


def tank_of(topic):
    parts = topic.split("/")
    if len(parts) == 3 and parts[0] == "plant" and parts[2] == "next_check" and parts[1] != "probe":
        return parts[1]
    return None


class BridgeTest(unittest.TestCase):
    broker_settings = ("allow_anonymous true",)

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="quillfen-mqtt-")
        self.broker = Broker(self.folder, self.broker_settings)
        self.broker.start()
        self.clients = []
        self.bridges = []

    def tearDown(self):
        for bridge in self.bridges:
            if bridge.alive():
                bridge.stop(signal.SIGKILL)
        for client in self.clients:
            client.close()
        self.broker.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def client(self, name, subscribe=None, **kwargs):
        client = Client(self.broker, name, subscribe, **kwargs)
        self.clients.append(client)
        return client

    def bridge(self, *extra, url=None):
        url = url or f"mqtt://127.0.0.1:{self.broker.port}"
        bridge = Bridge(BRIDGE, self.folder, ["--broker", url, "--subscribe", READINGS, "--publish", ANSWERS,
                                              *extra])
        self.bridges.append(bridge)
        bridge.start()
        return bridge

    def wait_subscribed(self, sensor, collector, bridge):
        """Until the bridge answers: a probe reading sent again and again,
        one reading delivered again each time after the first."""
        def answered():
            if not bridge.alive():
                raise AssertionError(f"the bridge exited: {bridge.stderr()}")
            sensor.publish("plant/probe/level", "1,0.5")
            return any(topic == "plant/probe/next_check" for topic, _ in collector.messages())
        wait_until(answered, "the bridge's first answer")

    def publish_all(self, sensor, stream):
        infos = [sensor.client.publish(f"plant/{tank}/level", payload, qos=1) for tank, payload in stream]
        wait_until(lambda: all(info.is_published() for info in infos), "the broker to take every reading")


class Stream(BridgeTest):
    def test_each_answer_is_the_replay_programs_for_the_same_samples(self):
        collector = self.client("collector", ["plant/+/next_check"])
        sensor = self.client("sensor")
        bridge = self.bridge()
        self.wait_subscribed(sensor, collector, bridge)
        stream = interleaved_stream(tanks=40, readings=25, seed=7)
        self.publish_all(sensor, stream)
        expected = replay_answers(REPLAY, stream)
        wait_until(lambda: sum(map(len, answers_by_tank(collector.messages(), tank_of).values())) >= len(stream),
                   "an answer to every reading")
        # Uninterrupted, each reading has exactly one answer, in order.
        self.assertEqual(answers_by_tank(collector.messages(), tank_of), expected)

    def test_iso_times_and_percent_levels_as_the_replay_program_reads_them(self):
        collector = self.client("collector", ["plant/+/next_check"])
        sensor = self.client("sensor")
        bridge = self.bridge("--percent")
        self.wait_subscribed(sensor, collector, bridge)
        stream = [("north", "2024-03-04T00:00:00Z,91.5"), ("south", "2024-03-04T00:00:00+01:00,50"),
                  ("north", "2024-03-04T00:10:00Z,88.25"), ("north", "2024-03-04 00:20:30.5Z,80"),
                  ("south", "2024-03-04T00:30:00+01:00,35.125"), ("north", "2024-03-04T01:00:00Z,12.5")]
        self.publish_all(sensor, stream)
        wait_until(lambda: sum(map(len, answers_by_tank(collector.messages(), tank_of).values())) >= len(stream),
                   "an answer to every reading")
        text = "".join(f"{tank},{payload}\n" for tank, payload in stream)
        result = subprocess.run([REPLAY, "--series", "1", "--percent", "-"], input=text, capture_output=True,
                                text=True, check=True)
        expected = {}
        for line in result.stdout.splitlines()[1:]:
            fields = line.split(",")
            expected.setdefault(fields[0], []).append(fields[-1])
        self.assertEqual(answers_by_tank(collector.messages(), tank_of), expected)

    def test_level_alone_takes_the_arrival_time_and_a_timed_repeat_is_not_added(self):
        collector = self.client("collector", ["plant/+/next_check"])
        sensor = self.client("sensor")
        bridge = self.bridge()
        self.wait_subscribed(sensor, collector, bridge)
        # Three readings 50 ms apart: a falling line that crosses 0.1 within
        # a second, so the floor is the answer.
        for payload in ("0.9", "0.5", "0.3"):
            sensor.publish("plant/untimed/level", payload)
            time.sleep(0.05)
        for payload in ("0,0.9", "100,0.8", "100,0.8", "200,0.7"):
            sensor.publish("plant/timed/level", payload)
        wait_until(lambda: len(answers_by_tank(collector.messages(), tank_of).get("timed", [])) == 4, "answers")
        answers = answers_by_tank(collector.messages(), tank_of)
        self.assertEqual(answers["untimed"], ["7200", "60", "60"])
        # The repeat of 100,0.8 is answered again; 200,0.7 is the third sample.
        self.assertEqual(answers["timed"], ["7200", "699.9999999999977", "699.9999999999977", "599.9999999999986"])


class BadPayloads(BridgeTest):
    # (topic, payload, part of the report)
    CASES = [
        ("plant/bad/level", "abc", "the level 'abc' is not a number"),
        ("plant/bad/level", "", "the payload is empty"),
        ("plant/bad/level", b"\x00\x01\xff", "binary"),
        ("plant/bad/level", "0.5\n0.6", "binary"),
        ("plant/bad/level", "9" * 300, "300 bytes"),
        ("plant/bad/level", "1,2,3", "expected LEVEL or TIME,LEVEL"),
        ("plant/bad/level", "12,0.5x", "the level '0.5x' has characters after the number"),
        ("plant/bad/level", "x12,0.5", "the time 'x12' is not a number"),
        ("plant/bad/level", "1e999,0.5", "out of the double range"),
        ("plant/bad/level", "time,level", "is not a reading"),
        ("plant/bad/level", "# note", "blank or a comment"),
        ("plant//level", "1,0.5", "names no tank"),
        ("plant/third/level", "1,0.5", "one more than --max-series 2"),
    ]

    def test_each_kind_is_reported_with_its_topic_and_the_bridge_goes_on(self):
        collector = self.client("collector", ["plant/+/next_check", ERRORS])
        sensor = self.client("sensor")
        bridge = self.bridge("--errors", ERRORS, "--max-series", "2")
        self.wait_subscribed(sensor, collector, bridge)
        sensor.publish("plant/good/level", "0,0.9")
        for topic, payload, _ in self.CASES:
            sensor.publish(topic, payload)
        sensor.publish("plant/good/level", "100,0.8")
        wait_until(lambda: len(answers_by_tank(collector.messages(), tank_of).get("good", [])) == 2,
                   "the answers after the bad payloads")
        self.assertTrue(bridge.alive())
        self.assertEqual(answers_by_tank(collector.messages(), tank_of)["good"], ["7200", "699.9999999999977"])
        reports = [payload for topic, payload in collector.messages() if topic == ERRORS]
        self.assertEqual(len(reports), len(self.CASES), reports)
        stderr = bridge.stderr().splitlines()
        for (topic, _, part), report in zip(self.CASES, reports):
            with self.subTest(topic=topic, part=part):
                self.assertTrue(report.startswith(f"topic '{topic}': "), report)
                self.assertIn(part, report)
        # Ten reports in a burst, the first ten on standard error too.
        for report in reports[:10]:
            self.assertIn(f"quillfen-mqtt: {report}", stderr)

    def test_reports_on_standard_error_are_limited_but_every_one_is_published(self):
        collector = self.client("collector", ["plant/+/next_check", ERRORS])
        sensor = self.client("sensor")
        bridge = self.bridge("--errors", ERRORS)
        self.wait_subscribed(sensor, collector, bridge)
        self.publish_all(sensor, [("flood", f"bad{i}") for i in range(200)])
        wait_until(lambda: sum(topic == ERRORS for topic, _ in collector.messages()) == 200, "200 reports")
        said = [line for line in bridge.stderr().splitlines() if "plant/flood/level" in line]
        self.assertGreaterEqual(len(said), 10)
        self.assertLess(len(said), 40, "standard error is not limited")


class Restarts(BridgeTest):
    def test_sigterm_sigkill_and_a_broker_restart_mid_stream_lose_nothing_and_add_nothing_twice(self):
        # QoS 2 from the broker to the collector: what the broker has is
        # collected once. The answers the bridge gives again, and those it
        # sends again after the broker restarts (QoS 1), come twice.
        collector = self.client("collector", ["plant/+/next_check"], qos=2, retained=None)
        sensor = self.client("sensor")
        state = os.path.join(self.folder, "bridge.state")
        args = ("--id", "bridge", "--state", state)
        bridge = self.bridge(*args)
        self.wait_subscribed(sensor, collector, bridge)
        # Few tanks: the readings in flight at a kill hold several of one tank.
        stream = interleaved_stream(tanks=5, readings=360, seed=11)
        chunks = [stream[i:i + 100] for i in range(0, len(stream), 100)]

        def mid_stream():
            # Once the first few answers to the waiting readings are out.
            before = len(collector.messages())
            bridge.start()
            end = time.monotonic() + 15
            while len(collector.messages()) < before + 20 and time.monotonic() < end:
                time.sleep(0.001)

        # Each stop but the first lands while the bridge works through the
        # readings that arrived while it was away.
        self.publish_all(sensor, chunks[0])
        self.assertEqual(bridge.stop(signal.SIGTERM), 0)
        for number, chunk in enumerate(chunks[1:-2]):
            self.publish_all(sensor, chunk)
            mid_stream()
            if number % 3 == 1:
                self.assertEqual(bridge.stop(signal.SIGTERM), 0)
            else:
                bridge.stop(signal.SIGKILL)
        bridge.start()
        self.publish_all(sensor, chunks[-2])
        self.broker.stop()
        wait_until(lambda: not sensor.client.is_connected() and not collector.client.is_connected(),
                   "the clients to see the broker gone")
        self.broker.start()
        wait_until(lambda: sensor.client.is_connected() and collector.client.is_connected(),
                   "the clients to connect again")
        self.publish_all(sensor, chunks[-1])

        expected = replay_answers(REPLAY, stream)
        last = {tank: answers[-1] for tank, answers in expected.items()}

        def complete():
            got = answers_by_tank(collector.messages(), tank_of)
            return all(holds_in_order(got.get(tank, []), answers) for tank, answers in expected.items())
        try:
            wait_until(complete, "every answer", timeout=20)
        except AssertionError:
            got = answers_by_tank(collector.messages(), tank_of)
            missing = {tank: (len(got.get(tank, [])), len(answers)) for tank, answers in expected.items()
                       if not holds_in_order(got.get(tank, []), answers)}
            raise AssertionError(f"answers missing or wrong (received, expected): {missing}\n{bridge.stderr()}")
        # A reading added twice, or lost, would change every answer after it.
        got = answers_by_tank(collector.messages(), tank_of)
        for tank, answers in expected.items():
            with self.subTest(tank=tank):
                self.assertTrue(set(got[tank]) <= set(answers), got[tank])
        # What a sensor that wakes finds: the last answer, retained.
        retained = self.client("late-sensor", ["plant/+/next_check"], retained=True)
        wait_until(lambda: len(answers_by_tank(retained.messages(), tank_of)) == len(last), "the retained answers")
        self.assertEqual({tank: answers[-1] for tank, answers in answers_by_tank(retained.messages(), tank_of).items()},
                         last)
        # One line for the outage, one for its end.
        wait_until(lambda: "connected to the broker again" in bridge.stderr(), "the bridge to say it is back")
        said = bridge.stderr()
        self.assertEqual((said.count("lost the connection to the broker"), said.count("connected to the broker again")),
                         (1, 1), said)
        self.assertEqual(bridge.stop(signal.SIGTERM), 0)
        # The saved windows: each tank's last nine samples and last answer.
        with open(state, newline="") as f:
            rows = [row for row in csv.reader(f) if row and row[0] == "tank"]
        saved = {row[1]: (row[2], [float(v).hex() for v in row[3:]]) for row in rows if row[1] != "probe"}
        samples = {}
        for tank, payload in stream:
            samples.setdefault(tank, []).extend(payload.split(","))
        self.assertEqual(saved, {tank: (last[tank], [float(v).hex() for v in values[-18:]])
                                 for tank, values in samples.items()})


class StateFile(BridgeTest):
    HEADER = "# quillfen-mqtt state 1\n"
    # (text of the state file, line named, part of the message)
    CASES = [
        ("", 0, "the state file is empty"),
        ("time,level\n", 1, "not a state file of this bridge"),
        (HEADER + 'tank,"a",7200,0,0.9', 2, "cut short"),
        (HEADER + 'tank,"a",7200,0,0.9x\n', 2, "'0.9x', is not a number"),
        (HEADER + 'tank,"a",7200,0\n', 2, "up to nine pairs"),
        (HEADER + 'tank,"a",7200,0,0.9\ntank,"a",7200\n', 3, "the tank 'a' a second time"),
        (HEADER + 'recent,7,"b",0,0.9,7200\n', 2, "the tank 'b' has no tank line before it"),
        (HEADER + 'tank,"a",7200,0,0.9\nrecent,0,"a",0,0.9,7200\n', 3, "not a number from 1 to 65535"),
        (HEADER + "stray\n", 2, "expected a line tank,... or recent,..."),
        # Too large for the generation it names: refused, not taken as 0.
        (HEADER + "journal,99999999999999999999999\n", 2, "a line journal,N comes once"),
        (HEADER + "journal,\n", 2, "a line journal,N comes once"),
    ]

    def test_a_state_file_that_cannot_be_read_stops_the_bridge_naming_its_line(self):
        state = os.path.join(self.folder, "bridge.state")
        for text, line, part in self.CASES:
            with self.subTest(text=text):
                with open(state, "w") as f:
                    f.write(text)
                bridge = self.bridge("--id", "bridge", "--state", state)
                self.assertEqual(bridge.process.wait(15), 2)
                said = bridge.stderr().splitlines()[-1]
                if line:
                    self.assertIn(f"{state}:{line}: ", said)
                self.assertIn(part, said)

    def test_a_saved_state_gives_the_answers_of_an_uninterrupted_run(self):
        # The window is restored: after three samples and a restart, the
        # fourth has the answer the replay gives it after the first three.
        collector = self.client("collector", ["plant/+/next_check"])
        sensor = self.client("sensor")
        state = os.path.join(self.folder, "bridge.state")
        bridge = self.bridge("--id", "bridge", "--state", state)
        self.wait_subscribed(sensor, collector, bridge)
        stream = [("a", "0,0.9"), ("a", "100,0.8"), ("a", "200,0.7"), ("a", "300,0.65")]
        self.publish_all(sensor, stream[:3])
        wait_until(lambda: len(answers_by_tank(collector.messages(), tank_of).get("a", [])) == 3, "answers")
        self.assertEqual(bridge.stop(signal.SIGTERM), 0)
        bridge.start()
        self.publish_all(sensor, stream[3:])
        wait_until(lambda: len(answers_by_tank(collector.messages(), tank_of).get("a", [])) == 4, "answers")
        self.assertEqual(answers_by_tank(collector.messages(), tank_of)["a"], replay_answers(REPLAY, stream)["a"])


    # (what is done to the journal a SIGKILL left, the line named, part of
    # the message, whether the bridge goes on)
    JOURNAL_CASES = [
        (lambda kept: kept + b"batch,4", 0, "a batch cut short by a crash", True),
        (lambda kept: kept + b'batch,40,1f\nadd,9,"a",t,3', 0, "a batch cut short by a crash", True),
        # Whole, but the checksum is not its lines'.
        (lambda kept: kept + b'batch,25,1f\nadd,9,"a",t,300,0.6,7200\n', 0, "a batch cut short by a crash", True),
        (lambda kept: kept.replace(b'"probe",t,1,', b'"probe",t,2,', 1), 2, "checksum is wrong, and more follows",
         False),
        (lambda kept: kept.replace(b"batch,", b"batch,x", 1), 2, "expected a line batch,LENGTH,CHECKSUM", False),
        (lambda kept: b"# quillfen-mqtt journal 3\n", 1, "follows a state file that is not there", False),
    ]

    def test_a_journal_cut_short_is_dropped_and_one_damaged_before_its_end_stops_the_bridge(self):
        # Killed before the state file was ever written whole: the window is
        # in the journal only, and must come back from it.
        collector = self.client("collector", ["plant/+/next_check"])
        sensor = self.client("sensor")
        state = os.path.join(self.folder, "bridge.state")
        journal = state + ".journal"
        args = ("--id", "bridge", "--state", state)
        bridge = self.bridge(*args)
        self.wait_subscribed(sensor, collector, bridge)
        stream = [("a", "0,0.9"), ("a", "100,0.8"), ("a", "200,0.7"), ("a", "300,0.65")]
        expected = replay_answers(REPLAY, stream)["a"]
        self.publish_all(sensor, stream[:3])
        wait_until(lambda: len(answers_by_tank(collector.messages(), tank_of).get("a", [])) == 3, "answers")
        bridge.stop(signal.SIGKILL)
        self.assertFalse(os.path.exists(state))
        with open(journal, "rb") as f:
            kept = f.read()
        for change, line, part, goes_on in self.JOURNAL_CASES:
            with self.subTest(part=part, goes_on=goes_on):
                if os.path.exists(state):
                    os.remove(state)
                text = change(kept)
                self.assertNotEqual(text, kept)
                with open(journal, "wb") as f:
                    f.write(text)
                bridge.start()
                named = f"{journal}:{line or kept.count(10) + 1}: "
                if not goes_on:
                    self.assertEqual(bridge.process.wait(15), 2)
                    said = bridge.stderr().splitlines()[-1]
                    self.assertIn(named, said)
                    self.assertIn(part, said)
                    continue
                before = len(answers_by_tank(collector.messages(), tank_of)["a"])
                self.publish_all(sensor, stream[3:])
                # A reading the killed bridge had answered but not yet
                # acknowledged may come again first, and gets its own answer
                # again: the new reading's answer is the last, however close
                # behind the other it arrives.
                wait_until(lambda: answers_by_tank(collector.messages(), tank_of)["a"][before:][-1:] == [expected[3]],
                           "answer")
                again = answers_by_tank(collector.messages(), tank_of)["a"][before:-1]
                self.assertTrue(set(again) <= set(expected[:3]), again)
                self.assertIn(named + part, bridge.stderr())
                # Stopped so that the broker has its acknowledgements: a
                # reading of this case delivered again in the next, over the
                # journal put back there, would be a new reading to it.
                self.assertEqual(bridge.stop(signal.SIGTERM), 0)


class Password(BridgeTest):
    def setUp(self):
        self.folder_for_password = tempfile.mkdtemp(prefix="quillfen-mqtt-passwd-")
        passwords = os.path.join(self.folder_for_password, "passwords")
        for user, password in (("bridge", "s3cret bridge"), ("sensor", "sensor-pw")):
            subprocess.run(["mosquitto_passwd", "-b", *(["-c"] if user == "bridge" else []), passwords, user, password],
                           check=True, capture_output=True)
        self.broker_settings = ("allow_anonymous false", f"password_file {passwords}")
        super().setUp()

    def tearDown(self):
        super().tearDown()
        shutil.rmtree(self.folder_for_password, ignore_errors=True)

    def test_the_password_comes_from_its_file_and_a_wrong_one_is_refused(self):
        collector = self.client("collector", ["plant/+/next_check"], username="sensor", password="sensor-pw")
        sensor = self.client("sensor", username="sensor", password="sensor-pw")
        password_file = os.path.join(self.folder, "bridge.password")
        with open(password_file, "w") as f:
            f.write("s3cret bridge\n")
        bridge = self.bridge("--username", "bridge", "--password-file", password_file)
        self.wait_subscribed(sensor, collector, bridge)
        with open(f"/proc/{bridge.process.pid}/cmdline", "rb") as f:
            self.assertNotIn(b"s3cret", f.read())
        with open(f"/proc/{bridge.process.pid}/environ", "rb") as f:
            self.assertNotIn(b"s3cret", f.read())

        with open(password_file, "w") as f:
            f.write("wrong\n")
        refused = self.bridge("--username", "bridge", "--password-file", password_file)
        self.assertEqual(refused.process.wait(15), 1)
        self.assertIn("refuses the connection", refused.stderr())
        self.assertNotIn("s3cret", refused.stderr())
        self.assertNotIn("wrong", refused.stderr())


class Tls(BridgeTest):
    def setUp(self):
        self.pki = tempfile.mkdtemp(prefix="quillfen-mqtt-pki-")
        p = lambda name: os.path.join(self.pki, name)  # noqa: E731
        quiet = dict(check=True, capture_output=True)
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                        "/CN=Quillfen test authority", "-keyout", p("ca.key"), "-out", p("ca.pem")], **quiet)
        for name, extension in (("server", "subjectAltName=IP:127.0.0.1"), ("client", "extendedKeyUsage=clientAuth")):
            subprocess.run(["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", f"/CN={name}",
                            "-keyout", p(f"{name}.key"), "-out", p(f"{name}.csr")], **quiet)
            with open(p(f"{name}.ext"), "w") as f:
                f.write(extension + "\n")
            subprocess.run(["openssl", "x509", "-req", "-in", p(f"{name}.csr"), "-CA", p("ca.pem"), "-CAkey",
                            p("ca.key"), "-CAcreateserial", "-days", "2", "-extfile", p(f"{name}.ext"),
                            "-out", p(f"{name}.pem")], **quiet)
        self.broker_settings = ("allow_anonymous true", f"cafile {p('ca.pem')}", f"certfile {p('server.pem')}",
                                f"keyfile {p('server.key')}", "require_certificate true")
        self.tls = dict(ca_certs=p("ca.pem"), certfile=p("client.pem"), keyfile=p("client.key"))
        super().setUp()

    def tearDown(self):
        super().tearDown()
        shutil.rmtree(self.pki, ignore_errors=True)

    def test_answers_over_tls_with_a_client_certificate(self):
        collector = self.client("collector", ["plant/+/next_check"], tls=self.tls)
        sensor = self.client("sensor", tls=self.tls)
        bridge = self.bridge("--cafile", self.tls["ca_certs"], "--cert", self.tls["certfile"], "--key",
                             self.tls["keyfile"], url=f"mqtts://127.0.0.1:{self.broker.port}")
        self.wait_subscribed(sensor, collector, bridge)
        sensor.publish("plant/secure/level", "0,0.9")
        sensor.publish("plant/secure/level", "100,0.8")
        wait_until(lambda: len(answers_by_tank(collector.messages(), tank_of).get("secure", [])) == 2, "answers")
        self.assertEqual(answers_by_tank(collector.messages(), tank_of)["secure"], ["7200", "699.9999999999977"])


if __name__ == "__main__":
    unittest.main()
