'''GeoClue's manager, a python3-dbusmock template for the tests.

Only what the program reads: the manager's AvailableAccuracyLevel (parameter
"AvailableAccuracyLevel", 8 (exact) when not given; 0 when GeoClue has no location to give), and
InUse. Setting a property through org.freedesktop.DBus.Properties emits PropertiesChanged.
'''

import dbus

BUS_NAME = 'org.freedesktop.GeoClue2'
MAIN_OBJ = '/org/freedesktop/GeoClue2/Manager'
MAIN_IFACE = 'org.freedesktop.GeoClue2.Manager'
SYSTEM_BUS = True


def load(mock, parameters):
    mock.AddProperties(MAIN_IFACE, dbus.Dictionary({
        'AvailableAccuracyLevel': dbus.UInt32(parameters.get('AvailableAccuracyLevel', 8)),
        'InUse': dbus.Boolean(False),
    }, signature='sv'))
