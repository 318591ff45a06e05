// korapp_module.h - "_korapp", the built-in module through which the host's
// Python package korapp reaches the host's application states.
//
// Python side:
//   _korapp.setStringState(key, text)  text a str or unicode; stores it in
//                                      the string state `key` of the host's
//                                      "IDataStore"
//   _korapp.getStringState(key)        the state's text as unicode
// Unicode text arrives through UTF-8; a byte string is read as UTF-8 when it
// is valid UTF-8 and widened byte by byte otherwise. The data store is the
// one the host's service provider offers at the moment of the call.
#pragma once

/// Enters "_korapp" in the runtime's table of built-in modules, once per
/// process. Call it before the interpreter is created: the runtime reads
/// its table of built-ins when a script first imports the module, and the
/// documented contract is that the table is complete before Py_Initialize.
void korappRegisterModule();
