/* ymet_: progress meters.
 *
 * A meter shows a percentage within its current range: printing p shows
 * from + (to - from) * p / 100.  A calling program shows progress its own way
 * by giving callbacks, or installs default callbacks used by every meter the
 * library makes itself.  A null meter is accepted everywhere.  Cancellation:
 * a meter answers its own cancel flag or the process-wide one; the null meter
 * answers the process-wide one. */
#ifndef YMET_H
#define YMET_H

#include "yerr.h"

YPLAT_BEGIN_C

typedef struct Ymet_MeterCallbacks {
  void* context;
  /* The title or task changed. */
  void (*show)(void* context, const Ytxt_Text* title, const Ytxt_Text* task, double shown);
  /* Non-zero asks to cancel. */
  int32_t (*cancel)(void* context);
  /* The meter is going away. */
  void (*done)(void* context);
} Ymet_MeterCallbacks;

typedef struct Ymet_MeterInfo {
  Ytxt_Text* title;
  Ytxt_Text* task;
  double from; /* current range */
  double to;
  double percent;        /* the last percentage printed, within the range */
  double shown;          /* the last value shown: from + (to - from) * percent / 100 */
  int32_t cancelled;     /* set by ymet_MeterInfoCancel */
  int32_t printCount;    /* calls of ymet_MeterInfoPrint */
  int32_t queryCount;    /* calls of ymet_MeterCancelQuery */
  int32_t cancelAtQuery; /* test script: the n-th query answers cancel (0 = never) */
  Ymet_MeterCallbacks callbacks;
} Ymet_MeterInfo;

/* A new meter with the default callbacks (none unless installed). */
YPLAT_API Ymet_MeterInfo* ymet_MeterInfoCreate(void* parent, const Ytxt_Text* title, void* reserved,
                                               Yerr_ErrorReport** err);
/* A new meter with the given callbacks (copied). */
YPLAT_API Ymet_MeterInfo* ymet_MeterInfoCreateWithCallbacks(const Ytxt_Text* title,
                                                            const Ymet_MeterCallbacks* callbacks,
                                                            Yerr_ErrorReport** err);
/* Frees the meter; null is accepted. */
YPLAT_API void ymet_MeterInfoDelete(Ymet_MeterInfo* meter);
/* Frees *slot and clears it. */
YPLAT_API void ymet_MeterInfoDestroy(Ymet_MeterInfo** slot);
YPLAT_API int32_t ymet_MeterInfoChangeTaskName(Ymet_MeterInfo* meter, const Ytxt_Text* task,
                                               Yerr_ErrorReport** err);
YPLAT_API int32_t ymet_MeterInfoPrint(Ymet_MeterInfo* meter, double percent,
                                      Yerr_ErrorReport** err);
/* Sets the current range (in the meter's outer percentages). */
YPLAT_API int32_t ymet_MeterInfoSet(Ymet_MeterInfo* meter, double from, double to);
YPLAT_API int32_t ymet_MeterInfoGetRange(const Ymet_MeterInfo* meter, double* from, double* to);
/* The last percentage printed (0 for a null meter). */
YPLAT_API double ymet_MeterInfoGetPercent(const Ymet_MeterInfo* meter);
/* Non-zero means cancel. */
YPLAT_API int32_t ymet_MeterCancelQuery(Ymet_MeterInfo* meter, Yerr_ErrorReport** err);
/* Asks the meter to cancel (its next query answers 1). */
YPLAT_API void ymet_MeterInfoCancel(Ymet_MeterInfo* meter);
/* The process-wide cancel flag. */
YPLAT_API void ymet_SetGlobalCancel(int32_t flag);
/* The callbacks given to meters made by ymet_MeterInfoCreate (null: none). */
YPLAT_API void ymet_SetDefaultCallbacks(const Ymet_MeterCallbacks* callbacks);
/* Callbacks that show progress on standard error: on a terminal a bar redrawn
 * in place and fitted to the terminal's width (its window size, else
 * COLUMNS, else 80), otherwise a plain line per quarter.  The task is shown
 * after the title unless it begins with it.  Deleting the meter ends its
 * line, at 100% unless it was cancelled. */
YPLAT_API Ymet_MeterCallbacks ymet_TerminalCallbacks(void);

YPLAT_END_C

#endif
