/* Common definitions of the platform layer: C linkage and visibility. */
#ifndef YPLAT_H
#define YPLAT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define YPLAT_BEGIN_C extern "C" {
#define YPLAT_END_C }
#else
#define YPLAT_BEGIN_C
#define YPLAT_END_C
#endif

#define YPLAT_API __attribute__((visibility("default")))

#endif
