// The checks of a built zor-setup.exe: the kind of program file, how it is
// hardened, the setup dialog, the payload seal's resource, and every entry of its manifest and of its
// version resource.
#pragma once

#include "manifest.h"
#include "pe_file.h"

#include <string>
#include <vector>

namespace zor::pe {

enum class Architecture { X64, X86 };

struct ProgramExpectations {
    Architecture architecture = Architecture::X64;
    std::string version;        // the project version, "1.0.0"
    bool signedProgram = false; // a certificate table (a signature) is expected
    bool sealedProgram = false; // a payload seal is expected (else its zeros)
};

// The version with four parts, as in the manifest and the version resource:
// "1.0.0" becomes "1.0.0.0".
std::string FourPartVersion(const std::string &version);

// Every check, in order; a manifest that cannot be parsed is one failed check
// (with the parser's message) in place of its entries.
std::vector<EntryCheck> CheckProgram(const PeFile &file, const ProgramExpectations &expected);

} // namespace zor::pe
