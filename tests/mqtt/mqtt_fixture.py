"""What the bridge's tests share: a mosquitto of their own on 127.0.0.1 on
a free port, with its own configuration and persistence folder; the bridge
as a process; a client that publishes readings and one that collects the
answers; and the answers the replay program gives for the same samples.
Every wait is bounded in time."""

import getpass
import os
import random
import signal
import socket
import subprocess
import threading
import time

import paho.mqtt.client as mqtt

DEADLINE = 15.0  # seconds any one wait may take


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_until(condition, what, timeout=DEADLINE):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if condition():
            return
        time.sleep(0.02)
    raise AssertionError(f"timed out after {timeout} s waiting for {what}")


class Broker:
    """mosquitto with persistence in its own folder; stop() and start()
    again keep what it holds, as a broker restart does."""

    def __init__(self, folder, settings=(), tls=None):
        self.folder = folder
        self.port = free_port()
        self.tls = tls
        os.makedirs(os.path.join(folder, "persistence"), exist_ok=True)
        self.config = os.path.join(folder, "mosquitto.conf")
        lines = [f"listener {self.port} 127.0.0.1",
                 # As root, mosquitto would become the user mosquitto, who cannot read this folder.
                 f"user {getpass.getuser()}",
                 "persistence true",
                 f"persistence_location {folder}/persistence/",
                 # Nothing the bridge is away for is dropped.
                 "max_queued_messages 1000000",
                 *settings]
        with open(self.config, "w") as f:
            f.write("\n".join(lines) + "\n")
        self.log = open(os.path.join(folder, "mosquitto.log"), "ab")
        self.process = None

    def start(self):
        self.process = subprocess.Popen(["mosquitto", "-c", self.config], stdout=self.log, stderr=self.log)

        def listening():
            if self.process.poll() is not None:
                raise AssertionError(f"mosquitto exited with {self.process.returncode}; see {self.log.name}")
            with socket.socket() as s:
                return s.connect_ex(("127.0.0.1", self.port)) == 0
        wait_until(listening, "mosquitto to listen")

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()  # mosquitto saves its persistence file on SIGTERM
            self.process.wait(DEADLINE)
        self.process = None

    def close(self):
        self.stop()
        self.log.close()


class Client:
    """A paho client on its own thread: publishes with QoS 1 and collects
    what arrives on its subscriptions, in order: the live messages, or with
    retained the retained ones."""

    def __init__(self, broker, name, subscribe=None, username=None, password=None, tls=None, qos=1, retained=False):
        self.client = mqtt.Client(client_id=name, clean_session=False)
        if username:
            self.client.username_pw_set(username, password)
        if tls:
            self.client.tls_set(**tls)
        self.subscribe = subscribe
        self.qos = qos
        self.retained = retained
        self.lock = threading.Lock()
        self.received = []  # (topic, payload text), live messages only
        self.client.on_connect = self._connected
        self.client.on_message = self._message
        self.client.reconnect_delay_set(0.1, 0.5)
        self.client.connect("127.0.0.1", broker.port, 30)
        self.client.loop_start()
        wait_until(self.client.is_connected, f"client {name} to connect")

    def _connected(self, client, userdata, flags, rc):
        if rc == 0 and self.subscribe:
            client.subscribe([(topic, self.qos) for topic in self.subscribe])

    def _message(self, client, userdata, message):
        if self.retained is None or message.retain == self.retained:
            with self.lock:
                self.received.append((message.topic, message.payload.decode("utf-8", "replace")))

    def messages(self):
        with self.lock:
            return list(self.received)

    def publish(self, topic, payload, retain=False):
        info = self.client.publish(topic, payload, qos=1, retain=retain)
        end = time.monotonic() + DEADLINE
        while not info.is_published():
            if time.monotonic() > end:
                raise AssertionError(f"publishing to {topic} was not acknowledged within {DEADLINE} s")
            time.sleep(0.001)

    def close(self):
        self.client.disconnect()
        self.client.loop_stop()


class Bridge:
    """quillfen-mqtt, its standard error in a file of its own."""

    def __init__(self, program, folder, args):
        self.program = program
        self.args = args
        self.stderr_path = os.path.join(folder, "bridge.err")
        self.process = None

    def start(self):
        # One process at a time: a case that failed before it stopped its
        # own must not leave it running beside the next, or after the test.
        if self.alive():
            self.stop(signal.SIGKILL)
        with open(self.stderr_path, "ab") as err:
            self.process = subprocess.Popen([self.program, *self.args], stdout=subprocess.DEVNULL, stderr=err)

    def alive(self):
        return self.process is not None and self.process.poll() is None

    def stop(self, sig):
        self.process.send_signal(sig)
        status = self.process.wait(DEADLINE)
        self.process = None
        return status

    def stderr(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()


def interleaved_stream(tanks, readings, seed):
    """[(tank, "TIME,LEVEL")]: each tank a falling level, with a refill now
    and then, its readings interleaved with the others' at random."""
    rng = random.Random(seed)
    series = {}
    for t in range(tanks):
        name = f"tank{t:03d}"
        time_, level, samples = rng.randrange(0, 10**6), rng.uniform(0.6, 1.0), []
        for _ in range(readings):
            time_ += rng.choice((60, 300, 600, 901, 1800))
            level = max(0.0, level - rng.uniform(0.0, 0.04)) if rng.random() > 0.05 else rng.uniform(0.5, 1.0)
            samples.append(f"{time_},{round(level, 4)!r}")
        series[name] = samples
    order = [name for name in series for _ in range(readings)]
    rng.shuffle(order)
    position = {name: 0 for name in series}
    stream = []
    for name in order:
        stream.append((name, series[name][position[name]]))
        position[name] += 1
    return stream


def replay_answers(replay, stream):
    """{tank: [interval text]}: what quillfen-replay --series gives for the
    same samples."""
    text = "".join(f"{tank},{payload}\n" for tank, payload in stream)
    result = subprocess.run([replay, "--series", "1", "-"], input=text, capture_output=True, text=True, check=True)
    answers = {}
    for line in result.stdout.splitlines()[1:]:
        tank, _, _, interval = line.split(",")
        answers.setdefault(tank, []).append(interval)
    return answers


def answers_by_tank(messages, topic_of):
    """{tank: [payload]} of the answers in the order they arrived."""
    answers = {}
    for topic, payload in messages:
        tank = topic_of(topic)
        if tank is not None:
            answers.setdefault(tank, []).append(payload)
    return answers


def holds_in_order(received, expected):
    """Whether every expected answer is among those received, in order:
    the others are answers given or sent again."""
    i = 0
    for answer in received:
        if i < len(expected) and answer == expected[i]:
            i += 1
    return i == len(expected)
