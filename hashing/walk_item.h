// What the hashing side knows of one walk item: what the reading side has sent of
// it (hashing/pipeline_exchange.h), how far its hashing has got, and how much of it
// the window has been told. Items are kept in walk order until the window has
// been told all of the item.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct WalkItem
{
    struct Piece
    {
        unsigned char* pData; // the exchange's buffer; null for none
        size_t nSize;
        bool bLast;
    };

    std::string path;
    std::string realPath; // kept with the result shown; empty when it is path
    std::string name;
    bool bFile = true; // else a folder that could not be listed
    // The listing's, the open's, or the read's that ended the file; 0 for none.
    int nError = 0;
    bool bOpened = false; // the open's result is in
    bool bOpenFailed = false;
    unsigned long long nLength = 0;
    unsigned long long nRead = 0; // bytes read, failed reads not counted
    bool bReadToEnd = false;      // its last piece is in
    std::vector<Piece> pieces;    // read, not yet hashed
    int iLane = -1;
    unsigned long long nHashed = 0;
    bool bHashed = false; // hashing has ended, with the digest or with nError
    unsigned char digest[16];
    // The window's side (hashing/in_order_report.h).
    int nReportStage = 0;               // steps of the report done
    unsigned long long nStepsShown = 0; // progress positions sent
};
