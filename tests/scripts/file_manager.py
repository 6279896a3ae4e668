'''The desktop's file manager (org.freedesktop.FileManager1), a python3-dbusmock template for the
tests: its three methods answer at once and show nothing; the mock's log holds each call.
'''

BUS_NAME = 'org.freedesktop.FileManager1'
MAIN_OBJ = '/org/freedesktop/FileManager1'
MAIN_IFACE = 'org.freedesktop.FileManager1'
SYSTEM_BUS = False


def load(mock, parameters):
    for method in ('ShowFolders', 'ShowItems', 'ShowItemProperties'):
        mock.AddMethod(MAIN_IFACE, method, 'ass', '', '')
