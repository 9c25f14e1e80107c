"""The MQTT bridge under load (docs/benchmarks.md, "The MQTT bridge"): a
mosquitto of its own on 127.0.0.1 on a free port, quillfen-mqtt with a
persistent session and a state file, and quillfen_mqtt_load sending TANKS
tanks' readings at RATE a second for SECONDS; the bridge's resident memory
is read every five seconds.

usage: mqtt_load.py BUILD_DIR [TANKS RATE SECONDS]   (default 1000 10000 60)"""

import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "mqtt"))
from mqtt_fixture import Broker  # noqa: E402

build = sys.argv[1]
tanks, rate, seconds = (int(v) for v in (sys.argv[2:5] if len(sys.argv) > 4 else (1000, 10000, 60)))


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


folder = tempfile.mkdtemp(prefix="quillfen-mqtt-load-")
broker = Broker(folder, ("allow_anonymous true", "max_inflight_messages 1000", "set_tcp_nodelay true"))
broker.start()
bridge = subprocess.Popen([os.path.join(build, "bin", "quillfen-mqtt"), "--broker", f"mqtt://127.0.0.1:{broker.port}",
                           "--subscribe", "plant/+/level", "--publish", "plant/{tank}/next_check",
                           "--id", "load-bridge", *([] if os.environ.get("NO_STATE") else ["--state", os.path.join(folder, "state")])])
time.sleep(0.5)
memory = []
done = threading.Event()


def sample():
    while not done.wait(5.0):
        memory.append(resident_kib(bridge.pid))


threading.Thread(target=sample, daemon=True).start()
try:
    load = subprocess.run([os.path.join(build, "bin", "quillfen_mqtt_load"), str(broker.port), str(tanks),
                           str(rate), str(seconds)], capture_output=True, text=True)
    done.set()
    print(load.stdout, end="")
    print(load.stderr, end="", file=sys.stderr)
    print("bridge resident memory every 5 s (MiB):", " ".join(f"{kib / 1024:.1f}" for kib in memory))
    if os.path.exists(os.path.join(folder, "state")):
        print(f"state file {os.path.getsize(os.path.join(folder, 'state')) / 1024:.0f} KiB")
finally:
    bridge.terminate()
    bridge.wait(10)
    broker.close()
    shutil.rmtree(folder, ignore_errors=True)
sys.exit(load.returncode)
