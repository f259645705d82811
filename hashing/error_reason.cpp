/*
 * Maps errno values to a short Chinese reason and appends the number in hexadecimal.
 */
#include "hashing/error_reason.h"

#include <cerrno>
#include <cstdio>

std::string ErrorReason(int nError)
{
    const char* pszReason = nullptr;
    switch (nError)
    {
    case ENOSPC:
        pszReason = "磁盘满了";
        break;
    case EACCES:
    case EPERM:
        pszReason = "没有权限";
        break;
    case EROFS:
        pszReason = "这里是只读的";
        break;
    case EBUSY:
        pszReason = "文件正被别的程序占用";
        break;
    case EISDIR:
        pszReason = "这是一个文件夹";
        break;
    case ENOENT:
        pszReason = "找不到这个文件或文件夹";
        break;
    case ENAMETOOLONG:
        pszReason = "名字太长了";
        break;
    case EFBIG:
        pszReason = "文件太大了";
        break;
    // Gives pszReason a value for numbers not listed above, 0 included, so the string below is not
    // built from null.
    default:
        pszReason = "有奇怪的错误码混进来了";
        break;
    }
    char szCode[64];
    // ENOSPC, 28 on Linux, ends as 0x0000001c.
    snprintf(szCode, sizeof szCode, "（Error : 0x%08x）", static_cast<unsigned>(nError));
    return std::string(pszReason) + szCode;
}
