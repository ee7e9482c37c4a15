#pragma once
// The engine's process-wide shaders and compute kernels, each made from fixed function names on
// its first use (thread-safe) and kept for the life of the process. A function missing from the
// shader library ends the program on that first use, naming the function. Any thread.
#include <memory>

namespace pemlark {

class ComputeKernel;
class Shader;

namespace ShaderLib {

// "blit_vertex", "blit_fragment"
[[nodiscard]] const std::shared_ptr<Shader>& blit();
// "blur_vertex", "box_blur_9_fragment"
[[nodiscard]] const std::shared_ptr<Shader>& boxBlur9();
// "brush_atlas_vertex", "brush_atlas_fragment"
[[nodiscard]] const std::shared_ptr<Shader>& brushAtlas();
// "brush_cursor_outline_vertex", "brush_cursor_outline_fragment"
[[nodiscard]] const std::shared_ptr<Shader>& brushCursorOutline();
// "clear_vertex", "camera_darken_fragment"
[[nodiscard]] const std::shared_ptr<Shader>& cameraDarken();
// "canvas_grid_vertex", "canvas_grid_fragment"
[[nodiscard]] const std::shared_ptr<Shader>& canvasGrid();
// "clear_vertex", "clear_fragment"
[[nodiscard]] const std::shared_ptr<Shader>& clear();
// "clear_vertex", "clear_color_fragment"
[[nodiscard]] const std::shared_ptr<Shader>& clearColor();
// "clear_composite_vertex", "clear_composite_fragment"
[[nodiscard]] const std::shared_ptr<Shader>& clearComposite();
// "color_picker_vertex", "color_picker_fragment"
[[nodiscard]] const std::shared_ptr<Shader>& colorPicker();
// "composite_blit_vertex", "composite_blit_fragment"
[[nodiscard]] const std::shared_ptr<Shader>& compositeBlit();
// "blur_vertex", "gaussian_blur_fragment"
[[nodiscard]] const std::shared_ptr<Shader>& gaussianBlur();
// "line_vertex", "line_fragment"
[[nodiscard]] const std::shared_ptr<Shader>& line();
// "circle_vertex", "circle_fragment"
[[nodiscard]] const std::shared_ptr<Shader>& circle();
// "marching_lines_vertex", "marching_lines_fragment"
[[nodiscard]] const std::shared_ptr<Shader>& marchingLines();
// "premultiply_vertex", "premultiply_fragment"
[[nodiscard]] const std::shared_ptr<Shader>& premultiply();
// "premultiply_vertex", "unpremultiply_fragment"
[[nodiscard]] const std::shared_ptr<Shader>& unpremultiply();
// "color_picker_triangle_vertex", "color_picker_triangle_fragment"
[[nodiscard]] const std::shared_ptr<Shader>& colorPickerTriangle();
// "wet_mix_vertex", "wet_mix_fragment"
[[nodiscard]] const std::shared_ptr<Shader>& wetMix();
// "seamless_texture_vertex", "seamless_texture_fragment"
[[nodiscard]] const std::shared_ptr<Shader>& seamlessTexture();
// "fill_vertex", "fill_fragment"
[[nodiscard]] const std::shared_ptr<Shader>& fill();
// "blit_vertex", "fxaa_fragment"
[[nodiscard]] const std::shared_ptr<Shader>& fxaa();
// "blit_vertex", "ssaa8_fragment"
[[nodiscard]] const std::shared_ptr<Shader>& ssaa8();
// "effects_blit_vertex", "pixelate_fragment"
[[nodiscard]] const std::shared_ptr<Shader>& pixelate();
// "effects_blit_vertex", "chroma_key_fragment"
[[nodiscard]] const std::shared_ptr<Shader>& chromaKey();
// "effects_blit_vertex", "adjustments_fragment"
[[nodiscard]] const std::shared_ptr<Shader>& adjustments();
// "effects_blit_vertex", "sharpness_fragment"
[[nodiscard]] const std::shared_ptr<Shader>& sharpness();
// "effects_blit_vertex", "halftone_fragment"
[[nodiscard]] const std::shared_ptr<Shader>& halftone();
// "drawing_guides_vertex", "drawing_guides_grid_fragment"
[[nodiscard]] const std::shared_ptr<Shader>& drawingGuidesGrid();
// "drawing_guides_vertex", "drawing_guides_isometric_fragment"
[[nodiscard]] const std::shared_ptr<Shader>& drawingGuidesIsometric();
// "drawing_guides_vertex", "drawing_guides_perspective_fragment"
[[nodiscard]] const std::shared_ptr<Shader>& drawingGuidesPerspective();
// "drawing_guides_vertex", "drawing_guides_ellipse_fragment"
[[nodiscard]] const std::shared_ptr<Shader>& drawingGuidesEllipse();
// "drawing_guides_vertex", "drawing_guides_rectangle_fragment"
[[nodiscard]] const std::shared_ptr<Shader>& drawingGuidesRectangle();
// "drawing_guides_vertex", "drawing_guides_symmetry_fragment"
[[nodiscard]] const std::shared_ptr<Shader>& drawingGuidesSymmetry();
// "drawing_guides_ruler_vertex", "drawing_guides_ruler_fragment"
[[nodiscard]] const std::shared_ptr<Shader>& drawingGuidesRuler();

// The two passes of the content bounds on the GPU.
// "calculate_bounds_chunk_kernel"
[[nodiscard]] const std::shared_ptr<ComputeKernel>& calculateBoundsChunk();
// "calculate_difference_bounds_chunk_kernel"
[[nodiscard]] const std::shared_ptr<ComputeKernel>& calculateDifferenceBoundsChunk();
// "calculate_bounds_chunk_resolve_kernel"
[[nodiscard]] const std::shared_ptr<ComputeKernel>& calculateBoundsChunkResolve();

}  // namespace ShaderLib

}  // namespace pemlark
