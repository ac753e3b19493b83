/* The exported ymso_ interface: the project records (the image and what it
 * owns, the project with its intersects, cutlines and outputs) and their
 * operations; the cutline operations. */
#ifndef YMSO_H
#define YMSO_H

#include "ymso_cutline.h"
#include "ymso_image.h"
#include "ymso_output_projection.h"
#include "ymso_project.h"
#include "ymso_project_file.h"
#include "ymso_setup.h"

#endif
