/* yfga_: coordinate blocks, 2-D polynomials, the linear solver and the
 * polygon scan. */
#ifndef YFGA_H
#define YFGA_H

#include "ygda.h"

YPLAT_BEGIN_C

/* A coordinate block: count matrices, each a 2 x n f64 base data (row 0 x,
 * row 1 y).  A ring does not repeat its first point.  Matrix 0 is the outer
 * ring; further matrices are holes (areas) or parts (lines). */
typedef struct Yfga_CoordBlock {
  int32_t count;
  Ygda_BaseData** matrices;
} Yfga_CoordBlock;

/* A 2-D polynomial of some order: output x = constants(0) + sum over terms t of
 * coefficients(0, t) * term t, output y likewise with row 1.  The terms are
 * x, y; x^2, xy, y^2; x^3, x^2 y, x y^2, y^3; ... so there are
 * T = (order + 1)(order + 2)/2 - 1 of them. */
typedef struct Yfga_Polynomial {
  int32_t order;
  int32_t inputs;              /* 2 */
  int32_t outputs;             /* 2 */
  Ygda_BaseData* constants;    /* 2 x 1 f64 */
  Ygda_BaseData* coefficients; /* 2 x T f64 (null for order 0) */
} Yfga_Polynomial;

/* Polygon scan: components of integer vertices, a descriptor that groups
 * them, and the spans of one scan line. */
typedef struct Yfga_PolyComponent {
  int32_t count;
  int32_t* xy; /* count pairs (x, y) */
} Yfga_PolyComponent;

typedef struct Yfga_PolyDescriptor {
  int32_t dimension; /* 2 */
  int32_t count;     /* components */
  Yfga_PolyComponent** components;
} Yfga_PolyDescriptor;

/* Poly data: after yfga_GetSegments it holds the spans of that scan line:
 * count pairs (first column, last column), inclusive, in increasing order. */
typedef struct Yfga_PolyData {
  int32_t count;
  int32_t* spans;
  void* edges; /* the prepared edges, private to the scan */
} Yfga_PolyData;

/* The highest polynomial order (evaluation keeps powers up to this order). */
enum { YFGA_MAX_ORDER = 101 };

/* Coordinate blocks */
/* A block of count null matrix slots for the caller to fill. */
YPLAT_API Yfga_CoordBlock* yfga_CoordBlockPtrCreate(int32_t count, Yerr_ErrorReport** err);
/* A block of parts zero-filled dims x points matrices of the pixel type. */
YPLAT_API Yfga_CoordBlock* yfga_BaseCoordBlockCreate(int32_t dims, int32_t points, int32_t parts,
                                                     int32_t pixelType, Yerr_ErrorReport** err);
/* Copies into dst (its matrices replaced; the count may change) or, with a
 * null dst, into a new block.  Returns dst or the new block, or null with a
 * report (dst is then unchanged).  Null slots stay null. */
YPLAT_API Yfga_CoordBlock* yfga_CoordBlockCopy(const Yfga_CoordBlock* src, Yfga_CoordBlock* dst,
                                               Yerr_ErrorReport** err);
/* Frees the block with its matrices; null is accepted.  0. */
YPLAT_API int32_t yfga_CoordBlockDelete(Yfga_CoordBlock* block, Yerr_ErrorReport** err);

/* Polynomials.  Points are 2 x n f64 matrices (row 0 x, row 1 y). */
/* T for an order (0 for order 0), or -1 outside 0..YFGA_MAX_ORDER. */
YPLAT_API int32_t yfga_PolynomialTermCount(int32_t order);
/* A polynomial of zeros: constants 2 x 1 and, above order 0, coefficients
 * 2 x T, all f64.  inputs and outputs must be 2 and pixelType f64. */
YPLAT_API Yfga_Polynomial* yfga_BasePolynomialCreate(int32_t order, int32_t inputs, int32_t outputs,
                                                     int32_t pixelType, Yerr_ErrorReport** err);
/* The first-order identity. */
YPLAT_API Yfga_Polynomial* yfga_PolyCreate2DIdentity(int32_t reserved, Yerr_ErrorReport** err);
YPLAT_API Yfga_Polynomial* yfga_PolynomialCopy(const Yfga_Polynomial* p, Yerr_ErrorReport** err);
/* Frees it with its matrices; null is accepted. */
YPLAT_API void yfga_PolynomialDelete(Yfga_Polynomial* p);
/* Least-squares coefficients of p's order mapping from -> to (to first),
 * written into p.  The fit is a Householder QR with column pivoting on the
 * from coordinates centred and scaled to [-1, 1].  Fewer points than
 * unknowns ((order + 1)(order + 2)/2) or a rank-deficient system is a report,
 * and p is then left unchanged.  0 or -1. */
YPLAT_API int32_t yfga_DerivePolyCoefs(const Ygda_BaseData* to, const Ygda_BaseData* from,
                                       Yfga_Polynomial* p, Yerr_ErrorReport** err);
/* Residuals (p(from) - to) into residuals (2 x n, may be null), the RMS of
 * each axis, sqrt(sum dx^2 / n) and sqrt(sum dy^2 / n), into the two elements
 * of rms (2 x 1, may be null), and the total RMS sqrt(sum (dx^2 + dy^2) / n)
 * into *total (may be null).  0 or -1. */
YPLAT_API int32_t yfga_ComputePolyErrors(const Ygda_BaseData* from, const Ygda_BaseData* to,
                                         const Yfga_Polynomial* p, Ygda_BaseData* residuals,
                                         Ygda_BaseData* rms, double* total, Yerr_ErrorReport** err);
/* Evaluates p on a 2 x n matrix into out (2 x n); out may be in.  0 or -1. */
YPLAT_API int32_t yfga_PolyTransCoords(const Ygda_BaseData* in, Ygda_BaseData* out,
                                       const Yfga_Polynomial* p, int32_t reserved,
                                       Yerr_ErrorReport** err);
/* The exact polynomial p -> first(second(p)): second applies first.  Its
 * order is the product of the two orders (a report beyond YFGA_MAX_ORDER). */
YPLAT_API Yfga_Polynomial* yfga_PolynomialComposition(const Yfga_Polynomial* first,
                                                      const Yfga_Polynomial* second,
                                                      Yerr_ErrorReport** err);
/* The exact inverse of a first-order polynomial; a report for other orders
 * and for a singular linear part. */
YPLAT_API Yfga_Polynomial* yfga_PolynomialInvert(const Yfga_Polynomial* p, Yerr_ErrorReport** err);

/* s with A s = b (A n x n, b and s n x 1, f64; s may be b).  Gaussian
 * elimination with partial pivoting on the equilibrated system (rows, then
 * columns scaled to a largest element of 1); a pivot below 1e-12 there means
 * a singular or ill-conditioned system, which is a report.  0 or -1. */
YPLAT_API int32_t yfga_SolveLinearEqs(const Ygda_BaseData* A, const Ygda_BaseData* b,
                                      Ygda_BaseData* s, Yerr_ErrorReport** err);

/* Polygon scan.  A pixel is in when its centre (an integer position) is
 * inside a ring or on any ring's edge; the rings of all components combine
 * even-odd, so a ring inside another is a hole. */
/* A component of count vertices (0, 0), filled by the caller. */
YPLAT_API Yfga_PolyComponent* yfga_CreatePolyComponent(int32_t count, Yerr_ErrorReport** err);
YPLAT_API void yfga_FreePolyComponent(Yfga_PolyComponent* c);
/* Poly data for scanning the descriptor's components together; the vertices
 * are copied, so the components may be freed or changed afterwards. */
YPLAT_API Yfga_PolyData* yfga_GetPolyData(const Yfga_PolyDescriptor* d, Yerr_ErrorReport** err);
/* Fills data's spans with those of scan line `line`; returns their count, or
 * -1 with a report.  The spans stay valid until the next call. */
YPLAT_API int32_t yfga_GetSegments(int32_t line, Yfga_PolyData* data, Yerr_ErrorReport** err);
/* Frees the poly data only (not the components or the descriptor); null is
 * accepted. */
YPLAT_API void yfga_FreePolyData(Yfga_PolyData* data);

YPLAT_END_C

#endif
