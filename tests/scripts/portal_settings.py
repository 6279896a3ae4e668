'''The desktop portal's Settings interface alone, a python3-dbusmock template for the tests.

The parameter "settings" holds {namespace: {key: value}}; whole numbers go out as uint32, the
way the portal sends them, and anything else as it is. ReadAll answers from them; the mock's
Change(namespace, key, value) stores a value and emits SettingChanged.
'''

import dbus
from dbusmock import MOCK_IFACE

BUS_NAME = 'org.freedesktop.portal.Desktop'
MAIN_OBJ = '/org/freedesktop/portal/desktop'
MAIN_IFACE = 'org.freedesktop.portal.Settings'
SYSTEM_BUS = False


def wire(value):
    if isinstance(value, int) and not isinstance(value, bool):
        return dbus.UInt32(value)
    return value


def load(mock, parameters):
    mock.settings = {namespace: {key: wire(value) for key, value in keys.items()}
                     for namespace, keys in parameters.get('settings', {}).items()}
    mock.AddProperty(MAIN_IFACE, 'version', dbus.UInt32(2))


@dbus.service.method(MAIN_IFACE, in_signature='as', out_signature='a{sa{sv}}')
def ReadAll(self, namespaces):
    return dbus.Dictionary({namespace: dbus.Dictionary(keys, signature='sv')
                            for namespace, keys in self.settings.items()
                            if not namespaces or namespace in namespaces},
                           signature='sa{sv}')


@dbus.service.method(MOCK_IFACE, in_signature='ssv', out_signature='')
def Change(self, namespace, key, value):
    self.settings.setdefault(namespace, {})[key] = value
    self.EmitSignal(MAIN_IFACE, 'SettingChanged', 'ssv', [namespace, key, value])
