// msvc_host_stream.h - an std::ostringstream of the process's Microsoft C++
// runtime (msvcp140.dll), made as the host's compiler makes one.
//
// The runtime exports the stream classes' non-template parts (the
// constructors and destructors of basic_streambuf, basic_ios and
// basic_ostream, basic_ostream::write and flush); basic_stringbuf and
// basic_ostringstream are templates that the host's compiler instantiates
// in the host itself. So does this file: the string buffer derives from the
// runtime's basic_streambuf (its own virtual table: the runtime's, with the
// destructor and overflow of the string buffer), and the stream object is
// laid out as the compiler lays out basic_ostringstream: the vbptr of its
// basic_ostream part, the string buffer, then the virtual base basic_ios.
#pragma once

#include <cstddef>
#include <iosfwd>

class HostText;

class HostOStringStream {
public:
    /// Loads msvcp140.dll and finds its exports; false (and why, in `why`)
    /// when one is missing.
    static bool loadRuntime(HostText& why);

    HostOStringStream();
    ~HostOStringStream();
    HostOStringStream(const HostOStringStream&) = delete;
    HostOStringStream& operator=(const HostOStringStream&) = delete;

    /// The basic_ostream<char> part, as the host's compiler hands it to a
    /// function taking std::ostream&.
    std::ostream& stream();
    /// What was written so far (str()), terminated.
    const char* text() const;
    size_t length() const;
    /// The stream's state bits (rdstate()): 0 while good.
    int state() const;

    struct Layout;

private:
    Layout* layout_;
};

/// Writes bytes on a stream of the Microsoft runtime (basic_ostream::write).
void hostStreamWrite(std::ostream& out, const char* bytes, size_t n);
