#!/usr/bin/env python3
"""A stand-in for the desktop's notification service, org.freedesktop.Notifications, on the
session bus it is started on. Each Notify call is written as one JSON line to the file named
by --log (its number, application name, icon, title, body, actions and hints). The tests ask it,
through example.quillmere.NotificationStandIn, to click a notification (the "default" action,
as a person's click does) or to close it, as a desktop would. It prints "ready" once it owns
the name."""

import argparse
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
STAND_IN = "example.quillmere.NotificationStandIn"


class Notifications(dbus.service.Object):
    def __init__(self, bus, log):
        super().__init__(bus, PATH)
        self.log = log
        self.next_id = 1

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, timeout):
        number = int(replaces_id) or self.next_id
        if not replaces_id:
            self.next_id += 1
        entry = {"id": number, "app_name": str(app_name), "app_icon": str(app_icon),
                 "summary": str(summary), "body": str(body),
                 "actions": [str(a) for a in actions],
                 "hints": {str(k): str(v) for k, v in hints.items()},
                 "replaces_id": int(replaces_id), "timeout": int(timeout)}
        with open(self.log, "a", encoding="utf-8") as out:
            out.write(json.dumps(entry, ensure_ascii=False) + "\n")
        return dbus.UInt32(number)

    @dbus.service.method(NAME, in_signature="u", out_signature="")
    def CloseNotification(self, number):
        self.NotificationClosed(number, dbus.UInt32(3))

    @dbus.service.method(NAME, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["actions", "body"]

    @dbus.service.method(NAME, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("stand-in", "quillmere tests", "1.0", "1.2")

    @dbus.service.signal(NAME, signature="us")
    def ActionInvoked(self, number, action):
        pass

    @dbus.service.signal(NAME, signature="uu")
    def NotificationClosed(self, number, reason):
        pass

    @dbus.service.method(STAND_IN, in_signature="u", out_signature="")
    def Click(self, number):
        self.ActionInvoked(number, "default")
        self.NotificationClosed(number, dbus.UInt32(2))

    @dbus.service.method(STAND_IN, in_signature="u", out_signature="")
    def Dismiss(self, number):
        self.NotificationClosed(number, dbus.UInt32(2))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    service = Notifications(bus, args.log)
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    print("ready", flush=True)
    loop = GLib.MainLoop()
    try:
        loop.run()
    finally:
        del name, service


if __name__ == "__main__":
    sys.exit(main())
