# korapp.appdata - the host's application states as seen from Python.
#
# The values live in the host; this module holds none of them.  Text is
# handed over as given: unicode through UTF-8, byte strings as UTF-8 when
# they are valid UTF-8 and byte by byte otherwise.

import _korapp

__all__ = ['StringAppState']


class StringAppState(object):
    """The host's string application state of one key."""

    def __init__(self, key):
        self.key = key

    def setValue(self, text):
        """Stores text (str or unicode) in the host's state."""
        _korapp.setStringState(self.key, text)

    def value(self):
        """The state's current text, as unicode."""
        return _korapp.getStringState(self.key)
