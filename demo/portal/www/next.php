<!DOCTYPE html>
<html lang="zh-CN">
<head><meta charset="utf-8"><title>下一页</title></head>
<body style="font-family:sans-serif"><h2>下一页</h2><p><a href="/pc.php">返回</a></p></body>
</html>
