#include "framework/file_io.h"

int AfxReadWholeFile(const char* pszPath, size_t nMaxBytes, std::string& contents)
{
    contents.clear();
    const int nError = AfxReadFilePieces(pszPath, nMaxBytes,
                                         [&](std::string_view piece, unsigned long long nLength)
                                         {
                                             if (contents.empty() && nLength <= nMaxBytes)
                                                 contents.reserve(static_cast<size_t>(nLength));
                                             contents.append(piece);
                                             return true;
                                         });
    if (nError != 0)
        contents.clear();
    return nError;
}

int AfxReplaceFile(const char* pszPath, std::string_view contents)
{
    CFileReplacement file;
    int nError = file.Open(pszPath);
    if (nError == 0)
        nError = file.Write(contents);
    return nError == 0 ? file.Commit() : nError;
}
