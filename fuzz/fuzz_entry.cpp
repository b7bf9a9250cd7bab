// One libFuzzer target: KORVEX_FUZZ_HARNESS names the harness function (fuzz/harness/harness.h).
// A property that does not hold is a finding like a crash: it is printed and the process aborts, so
// that libFuzzer keeps the input.

#include "harness/harness.h"

#include <cstdio>
#include <cstdlib>

#define KORVEX_NAME2(x) #x
#define KORVEX_NAME(x) KORVEX_NAME2(x)

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    const QString fault = Fuzz::KORVEX_FUZZ_HARNESS(QByteArrayView(data, qsizetype(size)));
    if (!fault.isEmpty()) {
        std::fprintf(stderr, "\n*** %s: %s\n", KORVEX_NAME(KORVEX_FUZZ_HARNESS), fault.toLocal8Bit().constData());
        std::abort();
    }
    return 0;
}
