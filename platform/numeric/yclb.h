/* yclb_: conversion between red, green, blue and intensity, hue, saturation.
 *
 * The model is the linear IHS transform:
 *   I = (R + G + B) / 3, v1 = (2B - R - G) / sqrt(6), v2 = (R - G) / sqrt(2),
 *   H = atan2(v2, v1) (radians), S = sqrt(v1^2 + v2^2).
 * The intensity stays in the range of the inputs, there is no singular case
 * (grey gives H = 0, S = 0), and the inverse is exact. */
#ifndef YCLB_H
#define YCLB_H

#include "yplat.h"

YPLAT_BEGIN_C

/* Null output pointers are skipped. */
YPLAT_API void yclb_RgbToIhs(double r, double g, double b, double* i, double* h, double* s);
YPLAT_API void yclb_IhsToRgb(double i, double h, double s, double* r, double* g, double* b);

YPLAT_END_C

#endif
