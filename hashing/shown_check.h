// Checks digests the user brings (the clipboard's) against every result the
// window has shown, and words the answer for one box.
//
// A wanted digest with a name matches when a shown file of that name (the end
// of its path, at a folder boundary) has it; it differs when files of that name
// were shown, none with it; when no file of that name was shown, it matches if
// any shown file has it (a download saved as "file (1).zip" is still the right
// file) and is not found otherwise. Without a name it matches when any shown
// file has it. The same digest and name given twice count once.
//
// Window thread (it reads the result store); the texts are in the narrow code
// page, names converted by NameText::utf8ToDisplay.
#pragma once

#include "hashing/checksum_list.h"
#include "hashing/name_text.h"
#include "hashing/path_style.h"
#include "hashing/result_store.h"

#include <string>
#include <vector>

struct ShownCheck
{
    enum Kind
    {
        kNothingWanted, // the text held no digest
        kNothingShown,  // no result to compare with yet
        kOne,           // one digest: who has it
        kMany,          // counts
    };
    Kind kind = kNothingWanted;
    // kOne: the shown files that have the digest (paths, UTF-8), the first
    // kListedFailures of them; and when the text named a file that was shown
    // with another digest, its name.
    std::vector<std::string> holders;
    size_t nHolders = 0;
    std::string differingName;
    std::string digestHex; // the wanted digest, lower case
    // kMany:
    size_t nMatched = 0;
    size_t nNotFound = 0;
    size_t nDiffer = 0;
    size_t nUnreadable = 0; // lines of a checksum form that could not be read
    struct Failure
    {
        std::string text; // the name, else the digest in hex
        bool bDiffers;    // else not found
    };
    std::vector<Failure> failures; // the first kListedFailures
};

ShownCheck CheckAgainstShown(const ChecksumList& wanted, const CResultStore& shown,
                             const NameText& names, PathStyle style = kNativePathStyle);

// The box's text, in the program's voice, lines parted by CR LF.
std::string ShownCheckText(const ShownCheck& check, const NameText& names);
