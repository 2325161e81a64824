# Browses for the agent's DNS-SD service with python-zeroconf on loopback and
# prints what it resolved as one JSON line.
import json
import sys
import time

from zeroconf import IPVersion, ServiceBrowser, ServiceListener, Zeroconf

SERVICE = "_qiroprint._tcp.local."
found = {}


class Listener(ServiceListener):
    def add_service(self, zc, type_, name):
        found["name"] = name

    def update_service(self, zc, type_, name):
        found["name"] = name

    def remove_service(self, zc, type_, name):
        pass


zc = Zeroconf(interfaces=["127.0.0.1"], ip_version=IPVersion.V4Only)
browser = ServiceBrowser(zc, SERVICE, Listener())
deadline = time.time() + 15
result = None
while time.time() < deadline and result is None:
    if "name" in found:
        info = zc.get_service_info(SERVICE, found["name"], timeout=3000)
        if info is not None:
            result = {
                "name": info.name,
                "server": info.server,
                "port": info.port,
                "addresses": info.parsed_addresses(),
                "properties": {k.decode(): (v.decode() if v is not None else None) for k, v in info.properties.items()},
            }
    time.sleep(0.1)
browser.cancel()
zc.close()
print(json.dumps(result))
sys.exit(0 if result else 1)
