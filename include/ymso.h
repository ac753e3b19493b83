/* The exported ymso_ interface: the project records. */
#ifndef YMSO_H
#define YMSO_H

#include "ymso_image.h"

#endif
