<!DOCTYPE html>
<html lang="zh-CN">
<head><meta charset="utf-8"><title>框架页面</title></head>
<body style="margin:0;font-family:sans-serif">
<iframe name="topFrame" id="topFrame" src="/top.php" style="width:100%;height:80px;border:0"></iframe>
<div style="padding:20px"><h2>框架页面</h2><p>The frame named "topFrame" is hidden by the client.</p></div>
</body>
</html>
