# korapp.appdata - the host's application states as seen from Python.
#
# The values live in the host, which offers them through its built-in module
# _korapp; this module holds none of them.  Text is handed over as given:
# unicode through UTF-8, byte strings as UTF-8 when they are valid UTF-8 and
# byte by byte otherwise.
#
# A host without _korapp (one that shows no scripting console) still gets a
# working StringAppState: the texts are then kept here, in the runtime.

try:
    import _korapp
except ImportError:
    _korapp = None

_kept = {}

__all__ = ['StringAppState']


class StringAppState(object):
    """The host's string application state of one key."""

    def __init__(self, key):
        self.key = key

    def setValue(self, text):
        """Stores text (str or unicode) in the host's state."""
        if _korapp is None:
            _kept[self.key] = text
        else:
            _korapp.setStringState(self.key, text)

    def value(self):
        """The state's current text, as unicode."""
        if _korapp is None:
            text = _kept.get(self.key, u'')
            return text if isinstance(text, unicode) else text.decode('utf-8', 'replace')
        return _korapp.getStringState(self.key)
