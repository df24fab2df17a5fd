import com.talvora.kwm22.*;

// Geometry on the showcase: vertices of a mesh and of a generated shape,
// facet list materials, the subdivision detail; refused vertex indexes are
// IllegalArgumentException 110 and change nothing.
public class GeometryCalls implements PageScript {
    static void check(boolean ok, String what) {
        if (!ok) throw new AssertionError(what);
    }

    static void refused(Runnable call, String message) {
        try {
            call.run();
        } catch (RuntimeException e) {
            check(e.getClass() == IllegalArgumentException.class, "class " + e.getClass().getName());
            check(message.equals(e.getMessage()), "message '" + e.getMessage() + "', expected '" + message + "'");
            return;
        }
        throw new AssertionError("nothing posted, expected: " + message);
    }

    public void start(KWMPlugin p) {
        World w = (World) p.getWorld();
        Geometry plate = (Geometry) w.findSceneNode("SignPlate");
        Geometry ball = (Geometry) w.findSceneNode("MarbleBall");
        Geometry pebble = (Geometry) w.findSceneNode("Pebble");

        check(plate.getNumVertices() == 4 && plate.getNumFacetLists() == 1, "the plate's counts");
        Vector3D corner = new Vector3D(-1.1f, -1.1f, 0f);
        check(corner.equals(plate.getVertexPosition(0)), "vertex 0: " + plate.getVertexPosition(0));
        check(plate.getVertexPosition(4) == null && plate.getVertexPosition(-1) == null, "no vertex 4 or -1");

        // Refused indexes: IAE 110, not an index exception, and no vertex
        // moved. A sphere's vertices are generated: read, never set.
        IVector3D ballVertex = ball.getVertexPosition(0);
        check(ballVertex != null, "a sphere's vertex can be read");
        Object[][] refusals = {{plate, 4}, {plate, -1}, {plate, Integer.MAX_VALUE}, {ball, 0}};
        for (Object[] r : refusals) {
            Geometry g = (Geometry) r[0];
            int i = (Integer) r[1];
            refused(() -> g.setVertexPosition(i, new Vector3D(5, 5, 5)), "Index out of range");
            refused(() -> g.setVertexPositionXYZ(i, 5, 5, 5), "Index out of range");
        }
        refused(() -> plate.setVertexPosition(0, null), "Argument may not be a null object reference");
        check(corner.equals(plate.getVertexPosition(0)), "vertex 0 after the refusals");
        check(ballVertex.equals(ball.getVertexPosition(0)), "the sphere's vertex after the refusals");

        // A moved vertex, and the box that follows it once taken over.
        IVector3D boxBefore = plate.getBoundYAxis();
        plate.setVertexPositionXYZ(2, 1.1f, 3.1f, 0f);
        check(new Vector3D(1.1f, 3.1f, 0f).equals(plate.getVertexPosition(2)), "vertex 2 moved");
        plate.updateVertexPositions();
        check(plate.getBoundYAxis().getY() > boxBefore.getY(), "the box grew: " + plate.getBoundYAxis());
        plate.setVertexPosition(2, new Vector3D(1.1f, 1.1f, 0f));
        plate.updateVertexPositions();

        // Materials per facet list; null clears, other indexes do nothing.
        IMaterial sign = plate.getMaterial(0);
        check(sign != null, "the plate has a material");
        check("SignMaterial".equals(((Material) sign).getName()), "its name");
        check(plate.getMaterial(1) == null && plate.getMaterial(-1) == null, "no facet list 1 or -1");
        IMaterial other = ball.getMaterial(0);
        plate.setMaterial(0, other);
        check(plate.getMaterial(0) == other, "material replaced");
        plate.setMaterial(1, sign);
        check(plate.getMaterial(1) == null && plate.getMaterial(0) == other, "no facet list 1 to set");
        plate.setMaterial(0, new Material());  // names no material: nothing changes
        check(plate.getMaterial(0) == other, "an unbound material changes nothing");
        plate.setMaterial(0, null);
        check(plate.getMaterial(0) == null, "null clears");
        plate.setMaterial(0, sign);

        // The detail: a subdivision surface's display level.
        check(pebble.getDetailLevel() == 3 && pebble.getDetail() == 3f, "the pebble's level");
        pebble.setDetailLevel(1);
        check(pebble.getDetailLevel() == 1 && pebble.getDetail() == 1f, "level 1");
        pebble.setDetail(2.4f);
        check(pebble.getDetailLevel() == 2, "detail 2.4 is level " + pebble.getDetailLevel());
        check(plate.getDetailLevel() == 0, "a mesh has level 0");
        System.out.println("GeometryCalls: all checks passed");
    }
}
