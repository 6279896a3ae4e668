'''fprintd (net.reactivated.Fprint), a python3-dbusmock template for the tests: the manager's
default reader and the few methods of it that the owner check calls (ListEnrolledFingers,
Claim, VerifyStart, VerifyStop, Release, the "scan-type" property).

Parameters: "fingers", the fingers enrolled for every user (default ["right-index-finger"]; an
empty list answers NoEnrolledPrints, as fprintd does for a user without one); "scan-type"
("press", the default, or "swipe"); "device" (false: there is no reader, and GetDefaultDevice
answers NoSuchDevice); "claim" (an error name Claim answers with, such as
"net.reactivated.Fprint.Error.Internal"). VerifyStart and VerifyStop need the reader claimed, and
Release lets it go. The finger itself is the test's: it sends the reader's VerifyStatus signal
through the mock interface's EmitSignal on the device, as the reader would once touched.
'''

import dbus

BUS_NAME = 'net.reactivated.Fprint'
MAIN_OBJ = '/net/reactivated/Fprint/Manager'
MAIN_IFACE = 'net.reactivated.Fprint.Manager'
SYSTEM_BUS = True

DEVICE_OBJ = '/net/reactivated/Fprint/Device/0'
DEVICE_IFACE = 'net.reactivated.Fprint.Device'
ERROR = 'net.reactivated.Fprint.Error.'


def error(name, text):
    return dbus.exceptions.DBusException(text, name=ERROR + name)


def load(mock, parameters):
    if not parameters.get('device', True):
        def no_device(self):
            raise error('NoSuchDevice', 'No devices available')
        mock.AddMethod(MAIN_IFACE, 'GetDefaultDevice', '', 'o', no_device)
        return
    mock.AddMethod(MAIN_IFACE, 'GetDefaultDevice', '', 'o', lambda self: dbus.ObjectPath(DEVICE_OBJ))

    fingers = list(parameters.get('fingers', ['right-index-finger']))
    refusal = parameters.get('claim')

    def list_fingers(self, user):
        if not fingers:
            raise error('NoEnrolledPrints', 'Failed to discover prints')
        return dbus.Array(fingers, signature='s')

    def claim(self, user):
        if refusal:
            raise dbus.exceptions.DBusException('The reader failed', name=refusal)
        self.claimed = True

    def claimed(self):
        if not getattr(self, 'claimed', False):
            raise error('ClaimDevice', 'Device was not claimed')

    def release(self):
        claimed(self)
        self.claimed = False

    mock.AddObject(DEVICE_OBJ, DEVICE_IFACE,
                   {'name': 'Test reader', 'scan-type': parameters.get('scan-type', 'press'),
                    'num-enroll-stages': dbus.Int32(5)},
                   [('ListEnrolledFingers', 's', 'as', list_fingers),
                    ('Claim', 's', '', claim),
                    ('VerifyStart', 's', '', lambda self, finger: claimed(self)),
                    ('VerifyStop', '', '', claimed),
                    ('Release', '', '', release)])
