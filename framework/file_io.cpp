#include "framework/file_io.h"

int AfxReplaceFile(const char* pszPath, std::string_view contents)
{
    CFileReplacement file;
    int nError = file.Open(pszPath);
    if (nError == 0)
        nError = file.Write(contents);
    return nError == 0 ? file.Commit() : nError;
}
