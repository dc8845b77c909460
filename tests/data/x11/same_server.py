"""Makes python-xlib reach the X server that the test's other clients reach.

libxcb, under the test programs and the tools they run (xclip, xdotool,
xprop), tries a display's abstract socket first; python-xlib tries the socket
file in /tmp/.X11-unix first. The abstract socket belongs to the network
namespace, while the file is the machine's: a server of the same display
number started in another namespace (another test run beside this one, whose
virtual display took the first number free there) replaces the file, and a
script then talks to that other server while the test talks to its own.
Imported before the first connection, this makes python-xlib try the abstract
socket first, as libxcb does.
"""
from Xlib.support import unix_connect

_connect_unix = unix_connect._get_unix_socket


def _abstract_first(address):
    if not address.startswith("\0"):
        try:
            return _connect_unix("\0" + address)
        except OSError:
            pass
    return _connect_unix(address)


unix_connect._get_unix_socket = _abstract_first
