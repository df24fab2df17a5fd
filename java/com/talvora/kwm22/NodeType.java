package com.talvora.kwm22;

/** The type codes that {@code getType()} returns for nodes, images and animations. */
public final class NodeType {
    private NodeType() {}

    /** A node of a kind that has no wrapper class. */
    public static final int NONE = -1;
    /** {@link Camera}. */
    public static final int CAMERA = 0;
    /** {@link Light}. */
    public static final int LIGHT = 1;
    /** {@link Geometry}. */
    public static final int GEOMETRY = 2;
    /** {@link ImageURL}. */
    public static final int IMAGE_URL = 3;
    /** {@link VideoURL}. */
    public static final int VIDEO_URL = 4;
    /** {@link ImagePlasma}. */
    public static final int IMAGE_PLASMA = 5;
    /** {@link Animation}. */
    public static final int ANIMATION = 6;
    /** {@link AmbientLight}. */
    public static final int AMBIENT_LIGHT = 7;
    /** {@link GeneralTransform}. */
    public static final int GENERAL_TRANSFORM = 8;
    /** {@link ImageShadowMap}. */
    public static final int IMAGE_SHADOW_MAP = 9;
    /** {@link LODGeneralTransform}. */
    public static final int LOD_GENERAL_TRANSFORM = 10;
    /** {@link Fog}. */
    public static final int FOG = 11;
    /** {@link Clipart}. */
    public static final int CLIPART = 13;
    /** {@link AnimationURL}. */
    public static final int ANIMATION_URL = 14;
    /** {@link BillBoardTransform}. */
    public static final int BILLBOARD_TRANSFORM = 15;
    /** {@link UserDefinedNode}. */
    public static final int USER_DEFINED_NODE = 16;
    /** {@link ImageText}. */
    public static final int IMAGE_TEXT = 17;
    /** {@link Label}. */
    public static final int LABEL = 18;
    /** {@link ImageCapture} (called nodetypeImageCapture in the message about a type clash). */
    public static final int IMAGE_CAPTURE = 19;
}
