// The last line of a credential file's bytes.

#include "FuzzInput.h"

#include "service/Credentials.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray content = FuzzBytes(data, size);
    const QByteArray line = LastTextLine(content);
    // A line ends at a line feed and a carriage return on its own is dropped: neither stays.
    FUZZ_CHECK(!line.contains('\n'));
    FUZZ_CHECK(!line.contains('\r'));
    FUZZ_CHECK(line.size() <= content.size());
    // The line is what follows the last line end, or the line before a final line end.
    const QByteArray withEnd = content + "\r\n";
    FUZZ_CHECK(LastTextLine(withEnd) == line || content.endsWith('\n'));
    return 0;
}
