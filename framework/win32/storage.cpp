// Windows back end of QueryStorage: the seek-penalty property of the volume that
// holds the file, asked once per volume.
#include "framework/win32/win32.h"

#include "framework/storage.h"

#include <io.h>
#include <winioctl.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace
{

StorageSeeks AskVolume(HANDLE hFile)
{
    // \\?\Volume{GUID}\folder\name: the volume is what comes before the third
    // backslash after the prefix.
    DWORD nNeeded = GetFinalPathNameByHandleW(hFile, nullptr, 0, VOLUME_NAME_GUID);
    if (nNeeded == 0)
        return kSeeksUnknown;
    std::vector<wchar_t> path(nNeeded + 1);
    if (GetFinalPathNameByHandleW(hFile, path.data(), nNeeded + 1, VOLUME_NAME_GUID) == 0)
        return kSeeksUnknown;
    std::wstring volume(path.data());
    size_t nEnd = volume.find(L'\\', 4);
    if (volume.compare(0, 4, L"\\\\?\\") != 0 || nEnd == std::wstring::npos)
        return kSeeksUnknown;
    volume.resize(nEnd);
    HANDLE hVolume = CreateFileW(volume.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (hVolume == INVALID_HANDLE_VALUE)
        return kSeeksUnknown;
    STORAGE_PROPERTY_QUERY query = {};
    query.PropertyId = StorageDeviceSeekPenaltyProperty;
    query.QueryType = PropertyStandardQuery;
    DEVICE_SEEK_PENALTY_DESCRIPTOR answer = {};
    DWORD nReturned = 0;
    BOOL bAnswered = DeviceIoControl(hVolume, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query,
                                     &answer, sizeof answer, &nReturned, nullptr);
    CloseHandle(hVolume);
    if (!bAnswered || nReturned < sizeof answer)
        return kSeeksUnknown;
    return answer.IncursSeekPenalty ? kSeeksYes : kSeeksNot;
}

} // namespace

StorageReport QueryStorage(int hFile, unsigned long long)
{
    StorageReport report;
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(hFile));
    BY_HANDLE_FILE_INFORMATION info;
    if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &info))
        return report;
    static std::mutex lock;
    static std::map<DWORD, StorageSeeks> known; // by volume serial number
    std::lock_guard<std::mutex> guard(lock);
    auto it = known.find(info.dwVolumeSerialNumber);
    if (it == known.end())
        it = known.emplace(info.dwVolumeSerialNumber, AskVolume(h)).first;
    report.seeks = it->second;
    return report;
}

StorageCached QueryCached(int, unsigned long long)
{
    return kCachedUnknown;
}

void AdviseSequential(int) {}

void AdviseWillNeed(int, unsigned long long, unsigned long long) {}

double MonotonicSeconds()
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}
