// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer targets for the layout, routing and view readers (see ReaderFuzzCheck.h for what is
// checked); READER_KIND_<kind> picks the reader.

#include "ReaderFuzzCheck.h"

#include <QApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The readers' widgets need an application; it lives as long as the process.
    new QApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
#if defined(READER_KIND_layout)
    const char* broken = reader_fuzz::CheckLayoutBytes(bytes);
#elif defined(READER_KIND_routing)
    const char* broken = reader_fuzz::CheckRoutingBytes(bytes);
#else
    const char* broken = reader_fuzz::CheckViewBytes(bytes);
#endif
    if (broken) {
        fprintf(stderr, "invariant broken: %s\n", broken);
        std::abort();
    }
    return 0;
}
