// The threads of this process, as /proc counts them: the plug-ins' workers
// show as they start.
#pragma once

#include <dirent.h>

inline int processThreadCount() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}
