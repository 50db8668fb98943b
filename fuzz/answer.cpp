// The answer reader on whatever a server sends: ScanAnswer on a file that holds the bytes, as the
// call hands it the answer's file. The fault's texts must be UTF-8 whatever came in.

#include "soap/Answer.h"
#include "FuzzSupport.h"
#include "common/LibraryError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::MemoryFile file("answer");
    file.Fill(fuzz::Bytes(data, size));
    quendarix::AnswerScan scan;
    try {
        scan = quendarix::ScanAnswer(file.Stream());
    } catch (const quendarix::LibraryError&) {
        return 0; // a read error of the file
    }
    using Kind = quendarix::AnswerScan::Kind;
    // The reason for "not SOAP" may quote the answer's bytes as libxml2 cut them
    // (docs/fuzzing.md).
    if (scan.kind == Kind::NotSoap)
        fuzz::Check(!scan.problem.empty(), "an answer judged not SOAP without a reason");
    if (scan.kind == Kind::Fault) {
        const std::string technical = scan.fault.Technical();
        fuzz::Check(fuzz::IsUtf8(technical), "the fault's technical text is not UTF-8", technical);
        fuzz::Check(fuzz::IsUtf8(scan.fault.reason), "the fault's reason is not UTF-8",
                    scan.fault.reason);
    }
    return 0;
}
