'''An MPRIS media player, a python3-dbusmock template for the tests.

The bus name below is replaced by each test with the player it stands for. Parameters:
"PlaybackStatus" ("Playing"), "Title" ("Tone"), "Position" and "Length" in microseconds
(30 s of 120 s), "ArtUrl" (none), "TrackId" (a track path; "" for a player that gives none),
"Identity" ("Stand-in"), "Broken" (false; true: a player without its Player properties, whose
reading fails), "Refuses" (false; true: every command fails).
Play, Pause, PlayPause, Next (the title becomes "Next"), Previous, Seek and SetPosition change
the properties the way a player does, each emitting PropertiesChanged.
'''

import dbus

BUS_NAME = 'org.mpris.MediaPlayer2.standin'
MAIN_OBJ = '/org/mpris/MediaPlayer2'
MAIN_IFACE = 'org.mpris.MediaPlayer2.Player'
SYSTEM_BUS = False


def metadata(parameters, title):
    track = {
        'xesam:title': dbus.String(title, variant_level=1),
        'xesam:artist': dbus.Array(['Generator'], signature='s', variant_level=1),
        'xesam:album': dbus.String('Tests', variant_level=1),
        'mpris:length': dbus.Int64(parameters.get('Length', 120000000), variant_level=1),
    }
    if parameters.get('TrackId', '/org/mpris/MediaPlayer2/Track/1'):
        track['mpris:trackid'] = dbus.ObjectPath(parameters.get('TrackId', '/org/mpris/MediaPlayer2/Track/1'),
                                                 variant_level=1)
    if 'ArtUrl' in parameters:
        track['mpris:artUrl'] = dbus.String(parameters['ArtUrl'], variant_level=1)
    return dbus.Dictionary(track, signature='sv')


def load(mock, parameters):
    mock.AddProperties('org.mpris.MediaPlayer2',
                       dbus.Dictionary({'Identity': parameters.get('Identity', 'Stand-in')}, signature='sv'))
    if parameters.get('Broken', False):
        # The object starts with an empty Player interface; without one, reading it fails.
        mock.props.pop(MAIN_IFACE, None)
        return
    mock.AddProperties(MAIN_IFACE, dbus.Dictionary({
        'PlaybackStatus': parameters.get('PlaybackStatus', 'Playing'),
        'Position': dbus.Int64(parameters.get('Position', 30000000)),
        'Metadata': metadata(parameters, parameters.get('Title', 'Tone')),
        'CanPlay': True, 'CanPause': True, 'CanSeek': True, 'CanGoNext': True, 'CanGoPrevious': True,
        'CanControl': True,
    }, signature='sv'))
    set_status = 'self.Set("%s", "PlaybackStatus", "%%s")' % MAIN_IFACE
    toggle = ('self.Set("%s", "PlaybackStatus", "Paused" if self.Get("%s", "PlaybackStatus") == "Playing" '
              'else "Playing")') % (MAIN_IFACE, MAIN_IFACE)
    methods = [
        ('Play', '', '', set_status % 'Playing'),
        ('Pause', '', '', set_status % 'Paused'),
        ('PlayPause', '', '', toggle),
        ('Next', '', '', 'm = dict(self.Get("%s", "Metadata")); m["xesam:title"] = "Next"; '
                         'self.Set("%s", "Metadata", dbus.Dictionary(m, signature="sv"))' % (MAIN_IFACE, MAIN_IFACE)),
        ('Previous', '', '', 'self.Set("%s", "Position", dbus.Int64(0))' % MAIN_IFACE),
        ('Seek', 'x', '', 'self.Set("%s", "Position", dbus.Int64(max(0, self.Get("%s", "Position") + args[0])))'
                          % (MAIN_IFACE, MAIN_IFACE)),
        ('SetPosition', 'ox', '', 'self.Set("%s", "Position", dbus.Int64(args[1]))' % MAIN_IFACE),
    ]
    if parameters.get('Refuses', False):
        refuse = 'raise dbus.exceptions.DBusException("Not now", name="org.mpris.MediaPlayer2.Error.Refused")'
        methods = [(name, arguments, result, refuse) for name, arguments, result, _ in methods]
    mock.AddMethods(MAIN_IFACE, methods)
