'''power-profiles-daemon under its newer name, a python3-dbusmock template for the tests.

Only what the program reads: the ActiveProfile property (parameter "ActiveProfile", "balanced"
when not given); setting it through org.freedesktop.DBus.Properties emits PropertiesChanged.
'''

import dbus

BUS_NAME = 'org.freedesktop.UPower.PowerProfiles'
MAIN_OBJ = '/org/freedesktop/UPower/PowerProfiles'
MAIN_IFACE = 'org.freedesktop.UPower.PowerProfiles'
SYSTEM_BUS = True


def load(mock, parameters):
    mock.AddProperties(MAIN_IFACE, dbus.Dictionary(
        {'ActiveProfile': parameters.get('ActiveProfile', 'balanced')}, signature='sv'))
