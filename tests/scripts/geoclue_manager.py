'''GeoClue's manager, a python3-dbusmock template for the tests.

Only what the program reads: the manager's AvailableAccuracyLevel (parameter
"AvailableAccuracyLevel", 8 (exact) when not given; 0 when GeoClue has no location to give), and
InUse. Setting a property through org.freedesktop.DBus.Properties emits PropertiesChanged.

With the parameters "Latitude" and "Longitude" (and "Accuracy" in metres, 3000 when not given)
GeoClue also has a location to give: GetClient hands out one client, whose Start sets its
Location and sends LocationUpdated, as a client of the real service does once it has a fix.
'''

import time

import dbus

BUS_NAME = 'org.freedesktop.GeoClue2'
MAIN_OBJ = '/org/freedesktop/GeoClue2/Manager'
MAIN_IFACE = 'org.freedesktop.GeoClue2.Manager'
SYSTEM_BUS = True

CLIENT_OBJ = '/org/freedesktop/GeoClue2/Client/1'
CLIENT_IFACE = 'org.freedesktop.GeoClue2.Client'
LOCATION_OBJ = '/org/freedesktop/GeoClue2/Location/1'
LOCATION_IFACE = 'org.freedesktop.GeoClue2.Location'


def load(mock, parameters):
    mock.AddProperties(MAIN_IFACE, dbus.Dictionary({
        'AvailableAccuracyLevel': dbus.UInt32(parameters.get('AvailableAccuracyLevel', 8)),
        'InUse': dbus.Boolean(False),
    }, signature='sv'))
    if 'Latitude' not in parameters:
        return
    mock.AddObject(LOCATION_OBJ, LOCATION_IFACE, {
        'Latitude': dbus.Double(parameters['Latitude']),
        'Longitude': dbus.Double(parameters['Longitude']),
        'Accuracy': dbus.Double(parameters.get('Accuracy', 3000.0)),
        'Altitude': dbus.Double(-1.7976931348623157e308),
        'Speed': dbus.Double(-1.0),
        'Heading': dbus.Double(-1.0),
        'Description': dbus.String(''),
        'Timestamp': dbus.Struct((dbus.UInt64(int(time.time())), dbus.UInt64(0)), signature='tt'),
    }, [])
    start = ('self.Set("%s", "Location", dbus.ObjectPath("%s")); '
             'self.EmitSignal("%s", "LocationUpdated", "oo", [dbus.ObjectPath("/"), dbus.ObjectPath("%s")])'
             % (CLIENT_IFACE, LOCATION_OBJ, CLIENT_IFACE, LOCATION_OBJ))
    mock.AddObject(CLIENT_OBJ, CLIENT_IFACE, {
        'Location': dbus.ObjectPath('/'),
        'DesktopId': dbus.String(''),
        'DistanceThreshold': dbus.UInt32(0),
        'TimeThreshold': dbus.UInt32(0),
        'RequestedAccuracyLevel': dbus.UInt32(0),
        'Active': dbus.Boolean(False),
    }, [
        ('Start', '', '', start),
        ('Stop', '', '', 'self.Set("%s", "Location", dbus.ObjectPath("/"))' % CLIENT_IFACE),
    ])
    mock.AddMethod(MAIN_IFACE, 'GetClient', '', 'o', 'ret = dbus.ObjectPath("%s")' % CLIENT_OBJ)
