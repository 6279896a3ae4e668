'''The desktop portal's FileChooser interface alone, a python3-dbusmock template for the tests.

OpenFile answers with the request's object path (made of the caller's name and its
"handle_token", as the portal does) and, a moment later, sends that request's Response with the
code and the URIs of the parameters "code" (0 chosen, 1 cancelled) and "uris". The mock's
Answer(code, uris) changes them for the next question.
'''

import dbus
from dbusmock import MOCK_IFACE, mockobject
from gi.repository import GLib

BUS_NAME = 'org.freedesktop.portal.Desktop'
MAIN_OBJ = '/org/freedesktop/portal/desktop'
MAIN_IFACE = 'org.freedesktop.portal.FileChooser'
REQUEST_IFACE = 'org.freedesktop.portal.Request'
SYSTEM_BUS = False


def load(mock, parameters):
    mock.answer_code = parameters.get('code', 0)
    mock.answer_uris = list(parameters.get('uris', []))
    mock.AddProperty(MAIN_IFACE, 'version', dbus.UInt32(3))


@dbus.service.method(MAIN_IFACE, in_signature='ssa{sv}', out_signature='o', sender_keyword='sender')
def OpenFile(self, parent_window, title, options, sender):
    token = str(options.get('handle_token', 'request'))
    path = '%s/request/%s/%s' % (MAIN_OBJ, sender[1:].replace('.', '_'), token)
    if path not in mockobject.objects:
        self.AddObject(path, REQUEST_IFACE, {}, [])
    request = mockobject.objects[path]
    code = dbus.UInt32(self.answer_code)
    results = dbus.Dictionary({'uris': dbus.Array(self.answer_uris, signature='s')}, signature='sv')

    def respond():
        request.EmitSignal(REQUEST_IFACE, 'Response', 'ua{sv}', [code, results])
        return False

    GLib.timeout_add(20, respond)
    return dbus.ObjectPath(path)


@dbus.service.method(MOCK_IFACE, in_signature='uas', out_signature='')
def Answer(self, code, uris):
    self.answer_code = code
    self.answer_uris = list(uris)
